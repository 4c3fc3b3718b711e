// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortList.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <algorithm>

#include "PortUrl.h"

namespace {

int deviceRank(const QString& path) {
    if (path.contains(QLatin1String("ttyUSB"))) return 0;
    if (path.contains(QLatin1String("ttyACM"))) return 1;
    return 2;
}

// "ttyUSB10" sorts after "ttyUSB2".
bool naturalLess(const QString& a, const QString& b) {
    static const QRegularExpression trailingNumber(QStringLiteral("^(.*?)(\\d+)$"));
    const auto ma = trailingNumber.match(a);
    const auto mb = trailingNumber.match(b);
    if (ma.hasMatch() && mb.hasMatch() && ma.captured(1) == mb.captured(1))
        return ma.captured(2).toULongLong() < mb.captured(2).toULongLong();
    return a < b;
}

}  // namespace

PortList::PortList(const QStringList& givenPorts, Scan scan) : scan_(scan) {
    for (const QString& port : givenPorts) given_ << givenPortPath(port);
}

QString PortList::givenPortPath(const QString& name) {
    if (name.startsWith(u'/') || isPortUrl(name)) return name;
    // "./" keeps the serial port from looking under /dev for a name without one.
    const QString here =
        name.startsWith(QLatin1String("./")) || name.startsWith(QLatin1String("../"))
            ? name
            : QStringLiteral("./") + name;
    if (QFileInfo::exists(here)) return here;
    const QString underDev = QStringLiteral("/dev/") + name;
    return QFileInfo::exists(underDev) ? underDev : name;
}

QStringList PortList::orderSystemPorts(QStringList paths) {
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        const int ra = deviceRank(a), rb = deviceRank(b);
        return ra != rb ? ra < rb : naturalLess(a, b);
    });
    return paths;
}

void PortList::refresh() {
    devices_ = given_;
#ifndef Q_OS_WIN
    if (scan_ == Scan::givenThenSystem) {
        QStringList system;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            if (!devices_.contains(info.systemLocation())) system << info.systemLocation();
        devices_ << orderSystemPorts(system);
    }
#endif
    if (isPortUrl(first_)) {
        devices_.removeAll(first_);
        devices_.prepend(first_);
        return;
    }
    if (first_.isEmpty() || !QFileInfo::exists(first_)) return;
    const QString target = QFileInfo(first_).canonicalFilePath();
    devices_.removeIf(
        [&target](const QString& d) { return QFileInfo(d).canonicalFilePath() == target; });
    devices_.prepend(first_);
}

QString PortList::stableName(const QString& device, const QString& byIdDir) {
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty()) return device;
    for (const QFileInfo& link :
         QDir(byIdDir).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (link.isSymLink() && link.canonicalFilePath() == target) return link.filePath();
    return device;
}

QString PortList::adapterName(const QString& device) {
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty()) return {};
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (info.systemLocation() == target && info.hasProductIdentifier())
            return info.description();
    return {};
}

QString PortList::device(int slot) const {
    if (!chosen_.isEmpty()) return slot >= 1 ? chosen_ : QString();
#ifdef Q_OS_WIN
    // On Windows a slot is its COM port itself.
    return QStringLiteral("COM%1").arg(slot);
#else
    if (slot < 1 || slot > devices_.size()) return {};
    return devices_.at(slot - 1);
#endif
}
