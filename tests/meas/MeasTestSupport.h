// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Readable QString failures for the measurement tests; frames come from the encoder.
// The fixed-point texts of bare values, as the formatter writes them inside a field's text.

#include <QString>
#include <cstdint>
#include <ostream>

#include "meas/Formatter.h"
#include "protocol/FrameEncoder.h"
#include "protocol/MeasFrame.h"

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// Fixed-point text of dis_dat2 * 256 + dis_dat1 with dis_POS decimals (0 to 3); empty for any
// larger dis_POS. It is the number a Field16 of unit code 0 shows behind its two leading
// spaces, at a key with no over-range bound.
inline QString HexNumToStrings(std::uint8_t dis_dat2, std::uint8_t dis_dat1, std::uint8_t dis_POS) {
    RecBuffer rec{};
    putField16(rec, MeasFrame::keyFreq, dis_dat2 * 256 + dis_dat1, dis_POS, MeasFrame::ucNone);
    return dispprocessDATA(rec, MeasFrame::keyFreq).mid(2);
}

// Same for a 32-bit value, most significant byte first, with 0 to 5 decimals: a Field32 of unit
// code 0 behind its one leading space, at a key past the per-phase powers' over-range bound.
inline QString HexNumToStrings32(std::uint8_t dis_dat4, std::uint8_t dis_dat3,
                                 std::uint8_t dis_dat2, std::uint8_t dis_dat1,
                                 std::uint8_t dis_POS) {
    RecBuffer rec{};
    const std::uint32_t value = std::uint32_t{dis_dat4} << 24 | std::uint32_t{dis_dat3} << 16 |
                                std::uint32_t{dis_dat2} << 8 | dis_dat1;
    putField32(rec, MeasFrame::keyPT, value, dis_POS, MeasFrame::ucNone);
    return dispprocessDATA32(rec, MeasFrame::keyPT).mid(1);
}
