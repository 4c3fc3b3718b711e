// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The phase colours of the live panel, yellow, green and red for phases 1, 2 and 3, as the
// views draw them. Index 0 is phase 1.

#include <QColor>

namespace PhaseColours {

// On a dark background: the phasor diagram.
inline const QColor kOnDark[3] = {QColor(255, 215, 0), QColor(0, 200, 0), QColor(230, 40, 40)};

// Darkened a little to read on white: the trend charts.
inline const QColor kOnWhite[3] = {QColor(200, 160, 0), QColor(0, 160, 0), QColor(210, 30, 30)};

}  // namespace PhaseColours
