// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The wait before the next try to reach a broker or a database: 1 s, doubling up to 60 s,
// each with up to a quarter more at random, so that many agents do not come back at once.

#include <QRandomGenerator>
#include <algorithm>

class Backoff {
  public:
    explicit Backoff(int firstMs = kFirstMs) : first_(firstMs), step_(firstMs) {}

    int nextMs() {
        const int base = step_;
        step_ = std::min(step_ * 2, kMaxMs);
        return base + static_cast<int>(QRandomGenerator::global()->bounded(base / 4 + 1));
    }
    void reset() { step_ = first_; }

    static constexpr int kFirstMs = 1000;
    static constexpr int kMaxMs = 60000;

  private:
    int first_;
    int step_;
};
