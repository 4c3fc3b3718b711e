// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadResume.h"

#include "RecordDownload.h"

void DownloadResume::start(RecordDownload& download) const {
    if (changed_ || last_ == 0)
        download.Readdataone();
    else
        download.resumeAt(last_);
}

DownloadResume::Check DownloadResume::totalTold(int total) {
    if (changed_ || total >= last_) return Check::notYet;
    changed_ = true;
    return Check::changed;
}

DownloadResume::Check DownloadResume::filed(int recordNo, const QByteArray& row) {
    if (changed_ || same_ || recordNo != last_) return Check::notYet;
    if (row == lastRow_) {
        same_ = true;
        return Check::same;
    }
    changed_ = true;
    return Check::changed;
}
