// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionTexts.h"

QString SessionText::port(int slot) {
    return slot == 0 ? QStringLiteral(" Com Status ") : QStringLiteral(" COM%1").arg(slot);
}

QString SessionText::health(LinkHealth health) {
    return health == LinkHealth::Connected ? QStringLiteral(" Connected")
                                           : QStringLiteral(" Unconnect");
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
            return QStringLiteral("no reply from %1 since %2").arg(note.device, note.since);
        case PortNote::Kind::lost: {
            const QString lost = QStringLiteral("%1 was lost at %2").arg(note.device, note.since);
            return note.error.isEmpty() ? lost : lost + '\n' + note.error;
        }
    }
    return {};
}

QString SessionText::recordTotal(const RecordDownload& download, const ProgramState& st) {
    return download.totalTold() ? QStringLiteral(" %1").arg(st.RecordTotal)
                                : QStringLiteral("      ");
}
