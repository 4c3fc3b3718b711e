// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fixed layout of a measurement reply (live readings and stored records alike).
// A field is addressed by its key: one more than the offset of its first byte.
//   Field16: value high, value low, decimals, unit code       -> offsets key-1 .. key+2
//   Field32: four value bytes (most significant first), decimals, unit code
//                                                             -> offsets key-1 .. key+4

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// Copy of the last reply; bytes past a short reply read as 0.
using RecBuffer = std::array<std::uint8_t, 255>;

namespace MeasFrame {

constexpr int kLength = 196;  // head (3) + data + CRC (2)
constexpr int kField16Size = 4;
constexpr int kField32Size = 6;

enum UnitCode : std::uint8_t {
    ucNone = 0,
    ucVolt = 1,
    ucMilliAmp = 2,
    ucAmp = 3,
    ucDegree = 4,
    ucNegative = 5,
    ucHertz = 6,
};

enum WiringCode : std::uint8_t {
    wiring3L1N = 0,  // four-wire
    wiring3L = 7,    // three-wire
};

// The wiring's name as the radio buttons, the records grid, the workbook and the files say it:
// "3L" for the three-wire code, "3L-1N" for any other code, as these have always read it.
constexpr const char* wiringName(int code) {
    return code == wiring3L ? "3L" : "3L-1N";
}

// The code of the wiring named "3L-1N" or "3L"; nothing for any other name.
constexpr std::optional<WiringCode> wiringCode(std::string_view name) {
    for (const WiringCode code : {wiring3L1N, wiring3L})
        if (name == wiringName(code)) return code;
    return std::nullopt;
}

enum PhaseSequenceCode : std::uint8_t {
    seqPositive = 1,
    seqInverse = 2,
    seqStatic = 3,
};

// Field16 keys
constexpr int keyU1 = 4, keyU2 = 8, keyU3 = 12;
constexpr int keyI1 = 16, keyI2 = 20, keyI3 = 24;
constexpr int keyAngleU1U2 = 28, keyAngleU2U3 = 32, keyAngleU3U1 = 36;
constexpr int keyAngleI1I2 = 40, keyAngleI2I3 = 44, keyAngleI3I1 = 48;
constexpr int keyAngleU1I1 = 52, keyAngleU2I2 = 56, keyAngleU3I3 = 60;
constexpr int keyPF1 = 118, keyPF2 = 122, keyPF3 = 126;
constexpr int keyFreq = 130, keyIn = 134;
constexpr int keyPhasorU1 = 138, keyPhasorU2 = 142, keyPhasorU3 = 146;
constexpr int keyPhasorI1 = 150, keyPhasorI2 = 154, keyPhasorI3 = 158;
constexpr int keyPFT = 183;

// Field32 keys
constexpr int keyP1 = 64, keyP2 = 70, keyP3 = 76;
constexpr int keyQ1 = 82, keyQ2 = 88, keyQ3 = 94;
constexpr int keyS1 = 100, keyS2 = 106, keyS3 = 112;
constexpr int keyPT = 165, keyQT = 171, keyST = 177;

// Single bytes
constexpr int offVoltageSequence = 161;
constexpr int offCurrentSequence = 162;
constexpr int offWiring = 163;
// Sign flags (1 = negative), in frame order P1, P2, P3, PT, Q1, Q2, Q3, QT.
constexpr int offSignP1 = 186, offSignP2 = 187, offSignP3 = 188, offSignPT = 189;
constexpr int offSignQ1 = 190, offSignQ2 = 191, offSignQ3 = 192, offSignQT = 193;
constexpr int offCrc = 194;

// The same fields per phase, index 0 for phase 1.
constexpr int keyU[3] = {keyU1, keyU2, keyU3};
constexpr int keyI[3] = {keyI1, keyI2, keyI3};
constexpr int keyAngleUU[3] = {keyAngleU1U2, keyAngleU2U3, keyAngleU3U1};
constexpr int keyAngleII[3] = {keyAngleI1I2, keyAngleI2I3, keyAngleI3I1};
constexpr int keyAngleUI[3] = {keyAngleU1I1, keyAngleU2I2, keyAngleU3I3};
constexpr int keyP[3] = {keyP1, keyP2, keyP3};
constexpr int keyQ[3] = {keyQ1, keyQ2, keyQ3};
constexpr int keyS[3] = {keyS1, keyS2, keyS3};
constexpr int keyPF[3] = {keyPF1, keyPF2, keyPF3};
constexpr int keyPhasorU[3] = {keyPhasorU1, keyPhasorU2, keyPhasorU3};
constexpr int keyPhasorI[3] = {keyPhasorI1, keyPhasorI2, keyPhasorI3};
constexpr int offSignP[3] = {offSignP1, offSignP2, offSignP3};
constexpr int offSignQ[3] = {offSignQ1, offSignQ2, offSignQ3};

}  // namespace MeasFrame
