// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Allocation-free writers behind the formatter, shared with the live captions so that a
// caption with a sign prefix is still built in one go.

#include <QString>
#include <cstdint>

#include "protocol/MeasFrame.h"

namespace FieldText {

// The most decimals a field's number is shown with; a field with more shows none.
inline constexpr int kMaxDecimals16 = 3;
inline constexpr int kMaxDecimals32 = 5;

// What a field holds, before it becomes text: the number the panel shows, if any.
struct FieldNumber {
    std::uint32_t value = 0;
    std::uint8_t decimals = 0;
    std::uint8_t unit = 0;
    bool overRange = false;  // shown as "OL"
    bool hasNumber = false;  // false: "OL" or decimals past the rendered range
};

FieldNumber readField16(const RecBuffer& RecData, std::uint8_t num);
FieldNumber readField32(const RecBuffer& RecData, std::uint8_t num);

// Longest text: a sign, one space, ten digits and a point, " Hz".
constexpr int kMaxLength = 24;

// Write the display text of a field to `out` (at least kMaxLength units); return its length.
int writeField16(char16_t* out, const RecBuffer& RecData, std::uint8_t num);
int writeField32(char16_t* out, const RecBuffer& RecData, std::uint8_t num);
// A power with its sign flag: "-" in front of the whole text, its leading space
// included, when the flag byte at `signFlag` is exactly 1.
int writeSignedField32(char16_t* out, const RecBuffer& RecData, std::uint8_t num, int signFlag);

inline QString toQString(const char16_t* text, int length) {
    return QString(reinterpret_cast<const QChar*>(text), length);
}

}  // namespace FieldText
