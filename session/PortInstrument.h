// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An instrument on the ports given by name: its own serial component and its session, the
// timers driven by the event loop. What korvane-cli and korvane-agent open for each instrument.

#include <QStringList>
#include <functional>

#include "link/SerialComm.h"
#include "session/InstrumentSession.h"

class PortInstrument {
  public:
    explicit PortInstrument(const QStringList& ports,
                            PortList::Scan scan = PortList::Scan::givenThenSystem);
    virtual ~PortInstrument() = default;

    // Runs `ready` on `context` once, just after the instrument has been found.
    void whenConnected(QObject* context, std::function<void()> ready);
    // Polls the live readings of `wiring` once the instrument answered, so that live
    // requests only go to it; a lost instrument is looked for again and polled on.
    void pollLive(MeasFrame::WiringCode wiring);
    // For many sessions on one event loop: the pause before a request holds back this
    // port's writes instead of blocking the loop that all of them share.
    void pauseByHoldingWrites() { link.setClock(heldWrites_); }

    SerialComm comm;
    InstrumentSession instrument{comm};
    Link& link = instrument.link;
    RecordGridModel& grid = instrument.grid;
    RecordDownload& download = instrument.download;

  private:
    class HeldWrites : public LinkClock {
      public:
        explicit HeldWrites(SerialComm& comm) : comm_(comm) {}
        void pause(int ms) const override { comm_.holdWrites(ms); }

      private:
        SerialComm& comm_;
    };
    HeldWrites heldWrites_{comm};
};
