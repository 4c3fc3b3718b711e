// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads live logs (the CSV that korvane-cli live --csv and the window's live log write) row by
// row, several logs of one site joined in time order. Nothing but the row at hand is held, so
// memory does not grow with the log.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "meas/NumericReadings.h"

namespace Report {

// A point in time as a log row gives it: UTC and the local clock's offset it was written in.
struct Instant {
    std::int64_t utcMs = 0;
    int offsetSeconds = 0;
};

// "2026-12-16T14:03:21.250+01:00" (milliseconds only when `withMs`), in the offset given.
QString isoText(const Instant& at, bool withMs = false);
// Parses the time cell of a live log; false for anything else.
bool parseTime(const char* begin, const char* end, Instant& at);

struct LogRow {
    Instant time;
    NumericReply reply;
    int emptyCells = 0;  // cells of readings the wiring measures left empty (OL or not sent)
};

class LogReader {
  public:
    // Opens every log and orders them by their first row; an error text names the file and
    // what is wrong with it.
    QString open(const QStringList& paths);
    // The next row in time order; false at the end or after an error (see error()).
    bool next(LogRow& row);
    QString error() const { return error_; }

    // Rows passed over: not later than the row before (logs that overlap), and lines that are
    // not a row of these columns (a crash cuts the last line short).
    qint64 rowsNotLater() const { return notLater_; }
    qint64 rowsUnreadable() const { return unreadable_; }
    QString firstUnreadable() const { return firstUnreadable_; }
    // The logs in the order they are read.
    QStringList paths() const;

  private:
    struct Source {
        QString path;
        Instant first;
    };
    bool openSource(std::size_t index);
    bool readLine(const char*& begin, const char*& end);
    bool parseRow(const char* begin, const char* end, LogRow& row) const;
    void unreadable(const QString& where);

    std::vector<Source> sources_;
    std::size_t current_ = 0;
    std::unique_ptr<QFile> file_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qint64 lineNo_ = 0;
    bool eof_ = true;
    bool skipping_ = false;  // within a line too long to be a row
    bool haveLast_ = false;
    std::int64_t lastUtcMs_ = 0;
    qint64 notLater_ = 0;
    qint64 unreadable_ = 0;
    QString firstUnreadable_;
    QString error_;
    // The reading of each column after time and wiring, per wiring (LogReader.cpp).
    std::array<std::vector<int>, 2> columnReadings_;
};

}  // namespace Report
