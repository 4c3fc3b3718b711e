// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Continuing a download whose records 1 to `last` were kept by an earlier one. Record `last`
// is read again first: the download goes on after it only while the instrument still holds
// the same record there; otherwise its records changed, and everything is read again rather
// than two sets mixed. korvane-cli's --resume and the window's Continue Read both go this way.

#include <QByteArray>
#include <cstdint>
#include <utility>

class RecordDownload;

class DownloadResume {
  public:
    // `lastRow`: how the caller keeps record `last` (a table row, the reply's bytes), compared
    // with the same form of the record read again.
    // With `last` 0 nothing was kept: the download starts at record 1 with nothing to check.
    DownloadResume(int last, QByteArray lastRow)
        : last_(last), lastRow_(std::move(lastRow)), same_(last == 0) {}

    int last() const { return last_; }
    // True once the instrument's records were found changed: the download starts over.
    bool changed() const { return changed_; }
    // True once record `last` was read again and found the one kept: the records filed after it
    // continue the kept ones.
    bool same() const { return same_; }

    // Starts the download: at record `last` again, or at record 1 once the records changed.
    void start(RecordDownload& download) const;

    enum class Check : std::uint8_t {
        notYet,   // a record other than the one read again
        same,     // record `last` is the one kept: the records after it continue the set
        changed,  // the records changed: start over
    };
    // The instrument told its record total: fewer than were kept means they changed.
    Check totalTold(int total);
    // A record was filed, in the caller's form.
    Check filed(int recordNo, const QByteArray& row);

  private:
    int last_;
    QByteArray lastRow_;
    bool same_;
    bool changed_ = false;
};
