#pragma once

// Frame building and readable QString failures for the measurement tests.

#include <QString>
#include <cstdint>
#include <ostream>

#include "meas/MeasFrame.h"

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline void putField16(RecBuffer& rec, int key, std::uint16_t value, std::uint8_t decimals,
                       std::uint8_t unit) {
    rec[key - 1] = static_cast<std::uint8_t>(value >> 8);
    rec[key] = static_cast<std::uint8_t>(value);
    rec[key + 1] = decimals;
    rec[key + 2] = unit;
}

inline void putField32(RecBuffer& rec, int key, std::uint32_t value, std::uint8_t decimals,
                       std::uint8_t unit) {
    rec[key - 1] = static_cast<std::uint8_t>(value >> 24);
    rec[key] = static_cast<std::uint8_t>(value >> 16);
    rec[key + 1] = static_cast<std::uint8_t>(value >> 8);
    rec[key + 2] = static_cast<std::uint8_t>(value);
    rec[key + 3] = decimals;
    rec[key + 4] = unit;
}
