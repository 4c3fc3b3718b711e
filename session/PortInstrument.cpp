// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortInstrument.h"

#include <QTimer>
#include <memory>

PortInstrument::PortInstrument(const QStringList& ports, PortList::Scan scan)
    : comm(PortList(ports, scan)) {
    grid.initgrid();
    instrument.driveTimers();
}

void PortInstrument::whenConnected(QObject* context, std::function<void()> ready) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&instrument, &InstrumentSession::healthChanged, context,
                                   [connection, context, ready = std::move(ready)](
                                       LinkHealth, LinkHealth now, const PortNote&) {
                                       if (now != LinkHealth::Connected) return;
                                       QObject::disconnect(*connection);
                                       // After the handshake has been handled in full.
                                       QTimer::singleShot(0, context, ready);
                                   });
}

void PortInstrument::pollLive(MeasFrame::WiringCode wiring) {
    whenConnected(&instrument, [this, wiring] { instrument.chooseWiring(wiring); });
}
