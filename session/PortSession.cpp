// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortSession.h"

#include <QTimer>

PortSession::PortSession(const QStringList& ports, PortList::Scan scan)
    : comm(PortList(ports, scan)) {
    grid.initgrid();
    link.textsChanged = [this] {
        if (link.st.Connected && ready_) {
            // After the handshake has been handled in full.
            QTimer::singleShot(0, &instrument, std::exchange(ready_, {}));
        }
        if (link.health() != health_ && healthChanged) healthChanged(health_);
        health_ = link.health();
        if (textsChanged) textsChanged();
    };
    instrument.driveTimers();
}
