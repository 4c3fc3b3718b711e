// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionTexts.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "link/PortUrl.h"

namespace {

// In the window's language; English in korvane-cli and korvane-agent, which load no translation.
struct SessionTextTr {
    Q_DECLARE_TR_FUNCTIONS(SessionText)
};

}  // namespace

QString SessionText::port(int slot) {
    return slot == 0 ? SessionTextTr::tr(" Com Status ") : QStringLiteral(" COM%1").arg(slot);
}

QString SessionText::health(LinkHealth health) {
    return health == LinkHealth::Connected ? SessionTextTr::tr(" Connected")
                                           : SessionTextTr::tr(" Unconnect");
}

QString SessionText::portHint(const PortNote& note) {
    switch (note.kind) {
        case PortNote::Kind::none:
            return {};
        case PortNote::Kind::device:
            return note.device;
        case PortNote::Kind::openError:
            return note.error;
        case PortNote::Kind::silent:
            return SessionTextTr::tr("no reply from %1 since %2").arg(note.device, note.since);
        case PortNote::Kind::lost: {
            const QString lost =
                SessionTextTr::tr("%1 was lost at %2").arg(note.device, note.since);
            return note.error.isEmpty() ? lost : lost + '\n' + note.error;
        }
    }
    return {};
}

QString SessionText::healthHint(LinkHealth health, const PortNote& note) {
    switch (health) {
        case LinkHealth::Searching:
            return SessionTextTr::tr(
                "No instrument has answered yet: the ports are probed in turn.");
        case LinkHealth::Connected:
            return {};
        case LinkHealth::Silent:
            return SessionTextTr::tr(
                       "The instrument has not answered since %1: the readings shown are stale.")
                .arg(note.since);
        case LinkHealth::Lost:
            return SessionTextTr::tr("%1 was lost at %2: the readings shown are stale.")
                .arg(note.device, note.since);
    }
    return {};
}

QString SessionText::deviceInUse(const QString& device, const QString& adapter) {
    return adapter.isEmpty() ? device : device + QStringLiteral(" \u00b7 ") + adapter;
}

QString SessionText::notConnected(LinkHealth health, const PortNote& note,
                                  const QString& chosenPort) {
    switch (health) {
        case LinkHealth::Connected:
            return {};
        case LinkHealth::Silent:
            return SessionTextTr::tr(
                       "no reply from %1 since %2: check the cable and that the instrument is on")
                .arg(note.device, note.since);
        case LinkHealth::Lost:
            return portHint(note);
        case LinkHealth::Searching:
            break;
    }
    // The port's own words: permission denied, busy, no serial device.
    if (note.kind == PortNote::Kind::openError) return note.error;
    if (note.kind == PortNote::Kind::device && !note.device.isEmpty())
        return SessionTextTr::tr("no answer on %1: check the cable and that the instrument is on")
            .arg(note.device);
    if (!chosenPort.isEmpty() && !isPortUrl(chosenPort) && !QFileInfo::exists(chosenPort))
        return SessionTextTr::tr("no such port: %1").arg(chosenPort);
    return SessionTextTr::tr(
        "no instrument answers: check the cable and that the instrument is on");
}

QString SessionText::recordTotal(const RecordDownload& download, const ProgramState& st) {
    return download.totalTold() ? QStringLiteral(" %1").arg(st.RecordTotal)
                                : QStringLiteral("      ");
}
