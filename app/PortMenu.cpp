// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortMenu.h"

#include <QActionGroup>
#include <QFileInfo>
#include <QMenu>
#include <QSerialPortInfo>

#include "link/PortUrl.h"
#include "link/SerialComm.h"
#include "session/InstrumentSession.h"
#include "session/SessionTexts.h"

namespace {

// Fills a menu with serial ports and hands the one picked to the scan. fill() runs at construction
// and again whenever the menu is about to show, merging the names held by comm_ with the ports the
// system reports at that moment. choose() narrows the ports first and then lets a connected
// instrument go only if it sits on another port. Two names count as one port when their texts are
// equal or, for device paths, when both resolve to the same file.
bool samePort(const QString& a, const QString& b) {
    if (a == b) return true;
    if (isPortUrl(a) || isPortUrl(b)) return false;
    const QString target = QFileInfo(a).canonicalFilePath();
    // A path that does not exist resolves to an empty string; without the first test two absent
    // devices would pass for the same port.
    return !target.isEmpty() && target == QFileInfo(b).canonicalFilePath();
}

// "&1 ", ..., "&9 ", "&a ": a key for each item of a long list too.
QString itemKey(int index) {
    // Index 0 gives 1, 8 gives 9, 9 gives a and 34 gives z; index 35 starts again at a.
    const QChar key = index < 9 ? QChar(u'1' + index) : QChar(u'a' + (index - 9) % 26);
    return QStringLiteral("&%1 ").arg(key);
}

}  // namespace

PortMenu::PortMenu(QMenu* menu, SerialComm& comm, InstrumentSession& session)
    : QObject(menu), menu_(menu), comm_(comm), session_(session) {
    connect(menu_, &QMenu::aboutToShow, this, &PortMenu::fill);
    fill();
}

QStringList PortMenu::offered() const {
    QStringList ports = comm_.ports().given();
    QStringList system;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        system << info.systemLocation();
    for (const QString& device : PortList::orderSystemPorts(system)) {
        const bool listed = std::any_of(ports.begin(), ports.end(),
                                        [&](const QString& p) { return samePort(p, device); });
        if (!listed) ports << PortList::stableName(device);
    }
    return ports;
}

void PortMenu::fill() {
    menu_->clear();
    auto* group = new QActionGroup(menu_);
    const QString chosen = comm_.ports().chosen();
    QAction* any = menu_->addAction(tr("&Any port"));
    any->setObjectName(QStringLiteral("AnyPort"));
    any->setCheckable(true);
    any->setChecked(chosen.isEmpty());
    any->setActionGroup(group);
    connect(any, &QAction::triggered, this, [this] { choose({}); });
    menu_->addSeparator();
    QStringList ports = offered();
    // A chosen port that is unplugged stays in the menu, so the check mark still shows what the
    // scan is limited to.
    if (!chosen.isEmpty() && !ports.contains(chosen)) ports << chosen;
    for (int i = 0; i < ports.size(); ++i) {
        const QString& port = ports.at(i);
        QAction* item = menu_->addAction(
            itemKey(i) + SessionText::deviceInUse(port, PortList::adapterName(port)));
        item->setObjectName(QStringLiteral("PortItem%1").arg(i + 1));
        item->setData(port);
        item->setCheckable(true);
        item->setChecked(port == chosen);
        item->setActionGroup(group);
        connect(item, &QAction::triggered, this, [this, port] { choose(port); });
        // The callback may be unset, so it is tested before it is called.
        if (port == chosen && answer && session_.link.health() != LinkHealth::Connected) {
            QAction* answered = menu_->addAction(answer());
            answered->setObjectName(QStringLiteral("PortAnswer"));
            answered->setEnabled(false);
        }
    }
    menu_->addSeparator();
    QAction* details = menu_->addAction(tr("&Details\u2026"));
    details->setObjectName(QStringLiteral("PortDetails"));
    connect(details, &QAction::triggered, this, &PortMenu::detailsRequested);
}

void PortMenu::choose(const QString& port) {
    comm_.choosePort(port);
    Link& link = session_.link;
    if (link.st.Connected == 1) {
        // The connection already satisfies the choice, so it is kept and the scan is not
        // restarted.
        if (port.isEmpty() || samePort(port, link.Comm1.DevicePath())) {
            emit chosen(port);
            return;
        }
        // The instrument on another port is let go, as if lost; the scan then finds the
        // chosen one.
        link.linkEvent(LinkEvent::PortLost);
    }
    // Reached when nothing was connected, or after the instrument on the other port was let go.
    link.st.ScanComNum = 1;
    emit chosen(port);
}
