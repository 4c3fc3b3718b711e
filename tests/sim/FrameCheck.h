// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small readers for frames in tests: independent of the sim's encoder, so a
// wrong offset or byte order there shows up as a mismatch here.

#include <cstdint>
#include <vector>

#include "protocol/Unit_CRC16.h"

namespace SimTest {

using Bytes = std::vector<std::uint8_t>;

inline bool crcOk(const Bytes& f) {
    return f.size() >= 2 &&
           CrcCheck(f.data(), static_cast<int>(f.size()) - 2, f[f.size() - 2], f.back());
}

struct Field {
    std::uint32_t value;
    int decimals;
    int unit;
    double real() const {
        double v = value;
        for (int i = 0; i < decimals; ++i) v /= 10.0;
        return v;
    }
};

inline Field field16(const Bytes& f, int key) {
    return {static_cast<std::uint32_t>(f[key - 1] << 8 | f[key]), f[key + 1], f[key + 2]};
}

inline Field field32(const Bytes& f, int key) {
    const std::uint32_t v =
        static_cast<std::uint32_t>(f[key - 1]) << 24 | f[key] << 16 | f[key + 1] << 8 | f[key + 2];
    return {v, f[key + 3], f[key + 4]};
}

}  // namespace SimTest
