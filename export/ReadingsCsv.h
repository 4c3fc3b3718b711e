// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Readings as CSV (RFC 4180, comma separated, "." as decimal point, UTF-8): the live log, one
// row per live reply written as it comes, the records table of a download, and the records
// grid's texts as they show.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "meas/NumericReadings.h"

class RecordGrid;

namespace ReadingsCsv {

enum class Quote { whereNeeded, every };
// A line of cells, quoted where the cell needs it (or every cell), ended by CR LF.
QByteArray line(const QStringList& cells, Quote quote = Quote::whereNeeded);
// "time", "wiring" and the reading columns (readingColumns()).
QByteArray liveHeader();
QByteArray liveRow(const QDateTime& time, const NumericReply& reply);
// "record", "wiring" and the reading columns.
QByteArray tableHeader();
QByteArray tableRow(int recordNo, const NumericReply& reply);
// The grid's texts of columns 1 to 10, one line per row, every cell quoted; each line handed
// to `put`, which says whether it was written. False at the first line not written.
bool writeGrid(const RecordGrid& grid, const std::function<bool(const QByteArray& line)>& put);
// Local time with milliseconds and the UTC offset: 2026-12-16T14:03:21.250+01:00.
QString isoTime(const QDateTime& time);

}  // namespace ReadingsCsv

// The live log: each row reaches the file in one write of the whole line as it comes, so a
// crash or an unplug loses at most the row being written; a row the file system refuses is
// cut back, so the file always ends with a complete row. A log whose name no longer
// leads to it (deleted, moved, its file system unmounted) stops at the next row. An existing file
// is never overwritten; rows are added only to a regular file that holds a live log of the same
// columns and ends with a complete row.
class LiveCsvLog {
  public:
    LiveCsvLog() = default;
    ~LiveCsvLog() { close(); }
    LiveCsvLog(const LiveCsvLog&) = delete;
    LiveCsvLog& operator=(const LiveCsvLog&) = delete;

    // What becomes of a file that exists already.
    enum class Existing {
        Refuse,
        Append,  // rows are added after its last one
        Repair,  // the same, once an incomplete last line has been cut off
    };
    // An error text the operator can act on, or empty once the log is open.
    QString open(const QString& path, Existing existing = Existing::Refuse);
    // What opening the log cut off, for the operator; empty when nothing.
    QString repaired() const { return repaired_; }
    // Empty on success; after an error the log is closed and writes nothing more.
    QString write(const QDateTime& time, const NumericReply& reply);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    QString path() const { return path_; }

  private:
    // Checks the open existing log and makes it ready for the next row.
    QString takeExisting(bool repair);
    // True while its name still leads to the open file.
    bool stillNamed() const;
    bool lfOnly_ = false;  // the existing log ends its lines with LF alone
    // Writes `line` whole at the end of the last complete row, or cuts the file back there.
    QString appendLine(const QByteArray& line);

    int fd_ = -1;
    qint64 end_ = 0;  // where the last complete row ends
    QString path_;
    QString repaired_;
};
