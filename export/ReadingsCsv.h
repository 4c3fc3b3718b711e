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

// A records table an earlier download wrote, to be continued: a regular file of the table's
// header and records 1 to last(), in order, every line whole and none longer than a row. It is
// read by lines, its header first, so a file that is no table is refused at its first line. The
// table is locked while it is open: one download at a time continues it.
class KeptTable {
  public:
    KeptTable() = default;
    ~KeptTable() { close(); }
    KeptTable(const KeptTable&) = delete;
    KeptTable& operator=(const KeptTable&) = delete;

    // An error text the operator can act on, or empty once the table is open.
    QString open(const QString& path);
    void close();
    int last() const { return last_; }
    // The row of record last(), with its line end; empty when the table holds no record.
    const QByteArray& lastRow() const { return lastRow_; }

    struct Appended {
        // errno; 0 when the rows were added, EBUSY when the table no longer ends where it did
        // (another program added to it meanwhile)
        int error = 0;
        bool cutBack = true;  // after an error: the table is as it was
    };
    // Adds whole rows after the last one, flushed to the disk and checked, or none: on a
    // failure the table is cut back to its last whole row and stays continuable.
    Appended append(const QByteArray& rows);

  private:
    QString refuse(const QString& why);

    int fd_ = -1;
    qint64 end_ = 0;
    int last_ = 0;
    QByteArray lastRow_;
    QString path_;
};
