// SPDX-License-Identifier: GPL-3.0-or-later
#include "RetryBackoff.h"

#include <QRandomGenerator>
#include <algorithm>

RetryBackoff::RetryBackoff(qint64 firstMs, qint64 longestMs)
    : random([] { return QRandomGenerator::global()->generateDouble(); }),
      firstMs_(firstMs),
      longestMs_(longestMs),
      waitMs_(firstMs) {}

void RetryBackoff::start(qint64 nowMs) {
    waitMs_ = firstMs_;
    wait(nowMs);
}

void RetryBackoff::tried(qint64 nowMs) {
    wait(nowMs);
}

void RetryBackoff::reset() {
    waitMs_ = firstMs_;
    dueMs_ = 0;
}

qint64 RetryBackoff::nextWaitMs() {
    const double jitter = 0.75 + 0.5 * random();
    const auto next = static_cast<qint64>(static_cast<double>(waitMs_) * jitter);
    waitMs_ = std::min(waitMs_ * 2, longestMs_);
    return next;
}

void RetryBackoff::wait(qint64 nowMs) {
    dueMs_ = nowMs + nextWaitMs();
}
