// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An instrument session on the ports given by name, its timers driven by the event loop:
// what korvane-cli and korvane-agent open for each instrument.

#include <QStringList>
#include <functional>

#include "link/SerialComm.h"
#include "session/InstrumentSession.h"

class PortSession {
  public:
    explicit PortSession(const QStringList& ports,
                         PortList::Scan scan = PortList::Scan::givenThenSystem);
    virtual ~PortSession() = default;

    // Runs `ready` once, just after the instrument has been found.
    void whenConnected(std::function<void()> ready) { ready_ = std::move(ready); }
    // Polls the live readings of `wiring` once the instrument answered, so that live
    // requests only go to it; a lost instrument is looked for again and polled on.
    void pollLive(MeasFrame::WiringCode wiring) {
        whenConnected([this, wiring] { instrument.chooseWiring(wiring); });
    }
    // Called after the link's texts changed (after the connection check).
    std::function<void()> textsChanged;
    // Called when the link's health changed, with what it was before.
    std::function<void(LinkHealth was)> healthChanged;

    SerialComm comm;
    InstrumentSession instrument{comm};
    Link& link = instrument.link;
    RecordGridModel& grid = instrument.grid;
    RecordDownload& download = instrument.download;

  private:
    std::function<void()> ready_;
    LinkHealth health_ = LinkHealth::Searching;
};
