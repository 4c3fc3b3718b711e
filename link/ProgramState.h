// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The run-time state of one instrument session: the window's one session holds
// the program's, and korvane-agent has one for each instrument. Only the main
// thread touches it.

#include <cstdint>

#include "protocol/MeasFrame.h"

enum PollStepCode : std::uint8_t {
    psIdle = 0,
    psCount = 1,
    psLive3L1N = 2,
    psLive3L = 3,
};

struct ProgramState {
    RecBuffer RecData{};           // copy of the last reply frame
    std::uint8_t RecLenMax = 196;  // longest reply accepted into RecData
    std::uint8_t PollStep = psIdle;
    std::uint8_t ScanComNum = 1;  // port slot the next scan tick opens, 1..16
    std::uint8_t Connected = 0;   // set by a valid handshake, cleared when the held port is lost
    std::uint8_t OnlineMode = 1;  // 1 live view, 0 records view
    std::uint8_t MeterAddr = 1;
    std::int32_t LastRegAddr = 0;  // register of the latest request; routes the next reply
    std::int32_t RecordTotal = 0;
    std::int32_t RecordNo = 1;
    std::int32_t Downloading = 0;
    std::int32_t WiringMode = MeasFrame::wiring3L1N;
    std::int32_t RecordWiring = 0;
};

constexpr int kScanSlots = 16;
