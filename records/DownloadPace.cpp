// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadPace.h"

#include <QCoreApplication>

qint64 DownloadPace::secondsLeft(int done, int total, qint64 nowMs) {
    if (done > 0 && startMs_ < 0) {
        startMs_ = nowMs;
        from_ = done;
        return -1;
    }
    if (startMs_ < 0 || done <= from_ || done >= total) return -1;
    return (nowMs - startMs_) * (total - done) / (done - from_) / 1000;
}

QString DownloadPace::leftText(qint64 seconds) {
    return seconds >= 60 ? QCoreApplication::translate("DownloadPace", "%1 min %2 s left")
                               .arg(seconds / 60)
                               .arg(seconds % 60)
                         : QCoreApplication::translate("DownloadPace", "%1 s left").arg(seconds);
}
