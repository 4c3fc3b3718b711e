// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Command line of korvane-sim.

#include <optional>
#include <string>

#include "InstrumentModel.h"

namespace Sim {

struct SimOptions {
    ModelOptions model;
    bool paced = false;
    int turnaroundMs = -1;  // -1: 5 ms when paced, none otherwise
    // Fault injection on every k-th reply, counted over all replies unless said
    // otherwise; 0 = off.
    unsigned dropEvery = 0;
    unsigned splitEvery = 0;
    unsigned corruptEvery = 0;
    unsigned garbageEvery = 0;
    bool muteCount = false;  // the record-count request gets no answer
    unsigned duplicateEvery = 0;
    int duplicateDelayMs = 40;    // the copy's gap after the first
    bool duplicateAsync = false;  // the copy does not hold up the answers to later requests
    unsigned lateEvery = 0;       // counts stored-record replies only
    unsigned reorderEvery = 0;
    unsigned foreignEvery = 0;
    unsigned lateCountEvery = 0;  // counts record-count replies only
    long long silentAfter = -1;   // -1: never falls silent
    int refreshMs = 0;            // the live readings change only this often; 0: every second
    unsigned busyEvery = 0;       // busy before every K-th reply, counted over all replies
    int busyMs = 0;
    bool queue = false;  // requests that come while busy are answered after, in turn
    std::string linkPath;
    std::string logPath;
    std::string sentPath;  // every reply sent, one per line, for tests to compare with
    bool help = false;
    bool version = false;

    int effectiveTurnaroundMs() const { return turnaroundMs >= 0 ? turnaroundMs : paced ? 5 : 0; }
};

// nullopt with a message in `error` for an unknown option or a bad value.
std::optional<SimOptions> parseOptions(int argc, const char* const* argv, std::string& error);

extern const char* const kUsage;

}  // namespace Sim
