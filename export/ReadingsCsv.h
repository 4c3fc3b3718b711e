#pragma once

// Numeric readings as CSV (RFC 4180, comma separated, "." as decimal point, UTF-8): the live
// log, one row per live reply written as it comes, and the records table of a download.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include "meas/NumericReadings.h"

namespace ReadingsCsv {

// A line of cells, quoted where the cell needs it, ended by CR LF.
QByteArray line(const QStringList& cells);
// "time", "wiring" and the 41 reading columns.
QByteArray liveHeader();
QByteArray liveRow(const QDateTime& time, const NumericReply& reply);
// "record", "wiring" and the 41 reading columns.
QByteArray tableHeader();
QByteArray tableRow(int recordNo, const NumericReply& reply);
// Local time with milliseconds and the UTC offset: 2026-12-16T14:03:21.250+01:00.
QString isoTime(const QDateTime& time);

}  // namespace ReadingsCsv

// The live log: each row reaches the file as it is written, so a crash or an unplug loses
// at most the row being written. An existing file is never overwritten; with `append` rows
// go after those of an earlier log of the same columns.
class LiveCsvLog {
  public:
    // An error text the operator can act on, or empty once the log is open.
    QString open(const QString& path, bool append);
    // Empty on success; after an error the log is closed and writes nothing more.
    QString write(const QDateTime& time, const NumericReply& reply);
    void close() { file_.close(); }
    bool isOpen() const { return file_.isOpen(); }
    QString path() const { return path_; }

  private:
    QFile file_;
    QString path_;
};
