// SPDX-License-Identifier: GPL-3.0-or-later
#include "meas/PhasorDiagram.h"

#include <algorithm>

#include "meas/WiringCheck.h"

namespace {

// Currents are drawn shorter than voltages so that both sets stay apart.
constexpr double kCurrentScale = 0.7;

struct Quantity {
    const char* label;
    int phase;
    bool voltage;
    Reading magnitude;
    Reading angle;
};

constexpr Quantity kQuantities[] = {
    {"U1", 0, true, rdU1, rdPhasorU1},  {"U2", 1, true, rdU2, rdPhasorU2},
    {"U3", 2, true, rdU3, rdPhasorU3},  {"I1", 0, false, rdI1, rdPhasorI1},
    {"I2", 1, false, rdI2, rdPhasorI2}, {"I3", 2, false, rdI3, rdPhasorI3},
};

}  // namespace

std::vector<PhasorArrow> phasorArrows(const NumericReply& reply) {
    auto measured = [&](const Quantity& q) {
        return MeasFrame::measuresPhase(reply.wiring, q.phase);
    };
    double largest[2] = {0, 0};  // currents, voltages
    for (const Quantity& q : kQuantities)
        if (reply[q.magnitude] && measured(q))
            largest[q.voltage] = std::max(largest[q.voltage], reply[q.magnitude]->toDouble());

    std::vector<PhasorArrow> arrows;
    for (const Quantity& q : kQuantities) {
        if (!measured(q)) continue;
        if (!reply[q.magnitude] || !reply[q.angle] || !(largest[q.voltage] > 0)) continue;
        const double scale = q.voltage ? 1.0 : kCurrentScale;
        const double share = reply[q.magnitude]->toDouble() / largest[q.voltage];
        PhasorArrow arrow{QString::fromLatin1(q.label), q.phase, q.voltage,
                          reply[q.angle]->toDouble(), scale * share};
        arrow.missing = q.voltage && share < kMissingVoltageShare;
        arrow.reading = QStringLiteral("%1  %2 %3  %4\u00B0")
                            .arg(arrow.label, reply[q.magnitude]->toString(),
                                 q.voltage ? QStringLiteral("V") : QStringLiteral("A"),
                                 reply[q.angle]->toString());
        arrows.push_back(arrow);
    }
    return arrows;
}
