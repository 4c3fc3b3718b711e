// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Display texts of the fields of a measurement reply. Readings stay integers all the way:
// a value shows exactly the decimals its field carries, never rounded.

#include <QString>
#include <cstdint>

#include "protocol/MeasFrame.h"

// Whole display text of a field: number or "OL", leading spaces and unit.
// `num` must be the key of a Field16 (dispprocessDATA) or a Field32 (dispprocessDATA32).
QString dispprocessDATA(const RecBuffer& RecData, std::uint8_t num);
QString dispprocessDATA32(const RecBuffer& RecData, std::uint8_t num);

// A power's text with "-" in front when its sign flag byte (offset `signFlag`) is 1.
QString signedPower(const RecBuffer& RecData, std::uint8_t num, int signFlag);

// "Positive", "Inverse", "Static", or empty for any other code.
QString PhaseSequence(std::int32_t DATA);
