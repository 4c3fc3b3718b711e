// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// When to try again what was lost (a network port, the agent's broker or database): first
// after 1 s, then each wait twice the one before, up to 30 s (or the longest given), each with
// ±25 % jitter so that many programs that lost one server do not all come back at the same
// instant.

#include <QtGlobal>
#include <functional>

class RetryBackoff {
  public:
    static constexpr qint64 kFirstMs = 1000;
    static constexpr qint64 kLongestMs = 30000;

    // A number in [0, 1) for the jitter; tests replace it.
    std::function<double()> random;

    explicit RetryBackoff(qint64 firstMs = kFirstMs, qint64 longestMs = kLongestMs);

    // Starts waiting at `nowMs`: the first try is due after the first wait.
    void start(qint64 nowMs);
    // A try is made at `nowMs`: the next is due after a wait twice as long.
    void tried(qint64 nowMs);
    // Tries may be made at once again (the port answered).
    void reset();

    bool due(qint64 nowMs) const { return nowMs >= dueMs_; }
    // Started or tried since the last reset.
    bool waiting() const { return dueMs_ != 0; }
    qint64 dueMs() const { return dueMs_; }

    // The next wait, jitter and all, for a caller that runs its own timer; the one after it
    // is twice as long.
    qint64 nextWaitMs();

  private:
    void wait(qint64 nowMs);

    qint64 firstMs_;
    qint64 longestMs_;
    qint64 waitMs_;
    qint64 dueMs_ = 0;
};
