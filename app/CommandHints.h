// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tooltips for the commands that would otherwise do nothing in silence: what
// each one needs first. Empty where the command acts.

#include <QString>

#include "link/ProgramState.h"

struct CommandHints {
    QString read;    // BitBtn1 and its menu item
    QString clear;   // BitBtn3 and its menu item
    QString wiring;  // the pages and the wiring choice, before live readings start
};

CommandHints commandHints(const ProgramState& st);
