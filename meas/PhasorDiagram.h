// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The arrows of a phasor diagram from one reply: which are drawn in its wiring, at which
// angle, and how long, voltages scaled to the largest voltage and currents to the largest
// current.

#include <QString>
#include <vector>

#include "meas/NumericReadings.h"

struct PhasorArrow {
    QString label;  // "U1" ... "I3"
    int phase = 0;  // 0, 1, 2: picks the phase colour
    bool voltage = true;
    double angleDeg = 0;  // counter-clockwise from the right, as the instrument gives it
    double length = 0;    // 0 to 1 of the diagram's radius
    // A voltage lead that reads only pick-up: drawn without head or label, as no phasor.
    bool missing = false;
    QString reading{};  // "U1  230.1 V  0.0\u00B0": magnitude and angle as the reply gives them
};

// Arrows of the readings the wiring's layout shows (three-wire: U1, U3, I1, I3) whose
// magnitude and angle are both known. A voltage below a fifth of the largest is missing, as
// the wiring check says.
std::vector<PhasorArrow> phasorArrows(const NumericReply& reply);
