// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The time a download still needs, at the rate measured since its first record came: the
// count reply and the first record's wait are no part of the pace of the records after them.

#include <QString>
#include <QtGlobal>

class DownloadPace {
  public:
    void restart() { startMs_ = -1; }
    // Seconds left with `done` of `total` records filed at `nowMs` of a steady clock; -1 until a
    // rate is known.
    qint64 secondsLeft(int done, int total, qint64 nowMs);
    // "12 s left", "3 min 4 s left".
    static QString leftText(qint64 seconds);

  private:
    qint64 startMs_ = -1;
    int from_ = 0;
};
