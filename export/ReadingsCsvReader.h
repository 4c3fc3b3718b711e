// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading back what ReadingsCsv writes: every row of a live log ("time") or of a download's
// records table ("record") as the numbers it holds, a row at a time so a long log never sits
// in memory whole. Qt Core only.

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QFile;

#include "meas/NumericReadings.h"

namespace ReadingsCsv {

// One row read back.
struct Row {
    QString whenKey;  // the file's first column: "time" or "record"
    QString when;     // the row's time or record number, as written
    NumericReply reply;
    qsizetype line = 0;  // in the file, from 1
};

struct ReadResult {
    enum Status {
        read,         // every row was handed on
        stopped,      // the taker asked to stop
        unreadable,   // the file could not be opened
        notReadings,  // its columns are not a live log's nor a records table's
    };
    Status status = read;
    int rows = 0;   // handed on
    QString error;  // for the operator, when neither read nor stopped
    // Lines passed over as no row of the file's columns (cut short, too long, a cell that is
    // no number), and where the first was.
    int skipped = 0;
    QString firstSkipped;
};

// No line of a live log or records table comes near this; a longer one is no row.
inline constexpr qint64 kMaxLineBytes = 4096;
inline constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// A time cell as the live log writes it: yyyy-MM-ddTHH:mm:ss[.zzz] and +hh:mm, -hh:mm or Z, of a
// day and a clock time that exist. False for anything else; otherwise the instant in UTC and
// the offset it was written in.
bool parseTime(const char* begin, const char* end, std::int64_t& utcMs, int& offsetSeconds);
// A reading's number cell ("-230.15") as the exact decimal written, when the instrument's field
// of that reading can carry it (fitsItsField); nothing for anything else.
std::optional<Decimal> readingValue(Reading r, const char* begin, const char* end);

// What the first line of a file of readings is.
struct Header {
    enum Kind { liveLog, recordsTable, other };
    Kind kind = other;
    // The reading columns of files written before three-wire readings had columns of their own.
    bool oneNaming = false;
    // Where the line is no header korvane writes: its first column that differs (from 1), what
    // it holds there and what korvane writes there (empty past the end of korvane's header).
    int column = 0;
    QString found, expected;
    bool missing = false;  // the line ends before that column
};
// `line`, without its line end and byte-order mark, against the headers korvane writes.
Header readHeader(QByteArrayView line);

// Opens `path` for reading when it is a regular file; an error text for the operator otherwise.
// A FIFO, a device or a directory is refused at once, never waited on or read without end.
QString openRegularFile(const QString& path, QFile& file);

// Hands each row of `path` to `take` in order until it returns false. A reading's empty cell
// reads as absent; a row with a cell that is no number, or not as many cells as the header, is
// skipped and counted. A byte-order mark and LF line ends are taken as well as CR LF.
ReadResult readRows(const QString& path, const std::function<bool(const Row&)>& take);

}  // namespace ReadingsCsv
