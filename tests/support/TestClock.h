// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A link clock for tests: pauses return at once, and the time is what the test sets.

#include <QTime>

#include "link/Link.h"

struct TestClock : LinkClock {
    QTime time{12, 0};
    void pause(int) const override {}
    QTime now() const override { return time; }
};
