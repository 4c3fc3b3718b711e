// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A timer as the program's logic sees it: an interval and an enabled flag.
// Handlers are called by whoever drives it: a QTimer in the program
// (driveTimer), the test itself in tests.

#include <QObject>
#include <functional>

class LogicTimer {
  public:
    explicit LogicTimer(int intervalMs, bool enabled = false)
        : interval_(intervalMs), enabled_(enabled) {}

    int interval() const { return interval_; }
    bool enabled() const { return enabled_; }

    // Enabling a running timer leaves its interval running; disabling and
    // enabling again starts a full interval.
    void setEnabled(bool on) {
        if (on == enabled_) return;
        enabled_ = on;
        if (changed) changed(on);
    }

    std::function<void(bool enabled)> changed;

  private:
    int interval_;
    bool enabled_;
};

// Makes a QTimer owned by `owner` tick `handler` while `timer` is enabled.
void driveTimer(LogicTimer& timer, QObject* owner, std::function<void()> handler);
