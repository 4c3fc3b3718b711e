// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The phase colours of the live panel, yellow, green and red for phases 1, 2 and 3, as the
// window's views and the site report draw them. Index 0 is phase 1. Values 0xRRGGBB, as a
// QColor takes them, so that this layer needs no Qt Gui.

#include <cstdint>

namespace PhaseColours {

// On a dark background: the phasor diagram.
inline constexpr std::uint32_t kOnDark[3] = {0xFFD700, 0x00C800, 0xE62828};

// Darkened a little to read on white: the trend charts and the report's charts.
inline constexpr std::uint32_t kOnWhite[3] = {0xC8A000, 0x00A000, 0xD21E1E};

}  // namespace PhaseColours
