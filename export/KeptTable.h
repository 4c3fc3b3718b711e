// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Only korvane-cli continues a table (download --resume): its words stay English.

#include <QByteArray>
#include <QString>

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
