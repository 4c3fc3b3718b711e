// SPDX-License-Identifier: GPL-3.0-or-later
#include "RetryBackoff.h"

#include <QRandomGenerator>
#include <algorithm>

RetryBackoff::RetryBackoff()
    : random([] { return QRandomGenerator::global()->generateDouble(); }) {}

void RetryBackoff::start(qint64 nowMs) {
    waitMs_ = kFirstMs;
    wait(nowMs);
}

void RetryBackoff::tried(qint64 nowMs) {
    wait(nowMs);
}

void RetryBackoff::reset() {
    waitMs_ = kFirstMs;
    dueMs_ = 0;
}

void RetryBackoff::wait(qint64 nowMs) {
    const double jitter = 0.75 + 0.5 * random();
    dueMs_ = nowMs + static_cast<qint64>(static_cast<double>(waitMs_) * jitter);
    waitMs_ = std::min(waitMs_ * 2, kLongestMs);
}
