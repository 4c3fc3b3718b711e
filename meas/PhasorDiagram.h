// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The arrows of a phasor diagram from one reply: which are drawn in its wiring, at which
// angle, and how long, voltages scaled to the largest voltage and currents to the largest
// current.

#include <QString>
#include <vector>

#include "meas/NumericReadings.h"

struct Finding;

struct PhasorArrow {
    QString label;  // "U1" ... "I3"; in three-wire "Uab", "Ucb", "Ia", "Ic"
    int phase = 0;  // 0, 1, 2: picks the phase colour
    bool voltage = true;
    double angleDeg = 0;  // counter-clockwise from the right, as the instrument gives it
    double length = 0;    // 0 to 1 of the diagram's radius
    // A voltage lead that reads only pick-up: drawn without head or label, as no phasor.
    bool missing = false;
    QString reading{};  // "U1  230.1 V  0.0\u00B0": magnitude and angle as the reply gives them
};

// Arrows of the readings the wiring's layout shows (three-wire: Uab, Ucb, Ia, Ic) whose
// magnitude and angle are both known. A voltage below a fifth of the largest is missing, as
// the wiring check says.
std::vector<PhasorArrow> phasorArrows(const NumericReply& reply);

// What a finding points at in the diagram: the arrows it names, and where each named phasor
// would be if the wiring were right. No place is given where the readings cannot tell it
// (a current too small to place, a load angle, no voltage at all).
struct FindingMarks {
    std::vector<QString> named;         // labels of the arrows, as phasorArrows gives them
    std::vector<PhasorArrow> expected;  // each named phasor where it belongs
};

// Leads swapped two ways round read alike: an inverse sequence is put right by swapping the
// leads of phases 2 and 3, and doubled or missing voltages are placed from a voltage the finding
// does not name. A clamp on another conductor is turned by the angle between the two phases.
FindingMarks findingMarks(const Finding& finding, const NumericReply& reply);
