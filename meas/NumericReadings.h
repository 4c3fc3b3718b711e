// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The 41 readings of a measurement reply as numbers, for files and charts that compute with
// them. A number is what the panel shows, exactly: a whole count of units of its last digit,
// so 230.15 stays 230.15. Where the panel shows "OL" or no number, the reading is absent.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

#include "meas/LiveReadings.h"
#include "protocol/MeasFrame.h"

// Exact decimal: units x 10^-scale.
struct Decimal {
    std::int64_t units = 0;
    std::uint8_t scale = 0;

    double toDouble() const;
    // "230.15", "-1.23", "0.050": every digit the instrument sent, no more.
    QString toString() const;
    bool operator==(const Decimal&) const = default;
};

// Readings in the order of the live panel (kLiveFields).
enum Reading : int {
    rdU1,
    rdU2,
    rdU3,
    rdI1,
    rdI2,
    rdI3,
    rdAngleU1U2,
    rdAngleU2U3,
    rdAngleU3U1,
    rdAngleI1I2,
    rdAngleI2I3,
    rdAngleI3I1,
    rdAngleU1I1,
    rdAngleU2I2,
    rdAngleU3I3,
    rdP1,
    rdP2,
    rdP3,
    rdQ1,
    rdQ2,
    rdQ3,
    rdS1,
    rdS2,
    rdS3,
    rdPT,
    rdQT,
    rdST,
    rdPF1,
    rdPF2,
    rdPF3,
    rdPFT,
    rdFreq,
    rdIn,
    rdPhasorU1,
    rdPhasorU2,
    rdPhasorU3,
    rdPhasorI1,
    rdPhasorI2,
    rdPhasorI3,
    rdVoltageSequence,
    rdCurrentSequence,
};

// One row per reading, in panel order, read by every file and publisher: its title and unit
// as the CSV header gives them ("U1 (V)"), its machine key in JSON, MQTT and InfluxDB, and the
// Home Assistant device class that fits it (empty when none does).
struct ReadingColumn {
    const char* title;
    const char* unit;  // empty for a pure number or a word
    const char* key;
    const char* deviceClass;
};
inline constexpr std::array<ReadingColumn, kLiveFieldCount> kReadingColumns{{
    {"U1", "V", "u1", "voltage"},
    {"U2", "V", "u2", "voltage"},
    {"U3", "V", "u3", "voltage"},
    {"I1", "A", "i1", "current"},
    {"I2", "A", "i2", "current"},
    {"I3", "A", "i3", "current"},
    {"U1U2", "deg", "u1u2", ""},
    {"U2U3", "deg", "u2u3", ""},
    {"U3U1", "deg", "u3u1", ""},
    {"I1I2", "deg", "i1i2", ""},
    {"I2I3", "deg", "i2i3", ""},
    {"I3I1", "deg", "i3i1", ""},
    {"U1I1", "deg", "u1i1", ""},
    {"U2I2", "deg", "u2i2", ""},
    {"U3I3", "deg", "u3i3", ""},
    {"P1", "kW", "p1", "power"},
    {"P2", "kW", "p2", "power"},
    {"P3", "kW", "p3", "power"},
    {"Q1", "kvar", "q1", "reactive_power"},
    {"Q2", "kvar", "q2", "reactive_power"},
    {"Q3", "kvar", "q3", "reactive_power"},
    {"S1", "kVA", "s1", "apparent_power"},
    {"S2", "kVA", "s2", "apparent_power"},
    {"S3", "kVA", "s3", "apparent_power"},
    {"PT", "kW", "pt", "power"},
    {"QT", "kvar", "qt", "reactive_power"},
    {"ST", "kVA", "st", "apparent_power"},
    {"PF1", "", "pf1", "power_factor"},
    {"PF2", "", "pf2", "power_factor"},
    {"PF3", "", "pf3", "power_factor"},
    {"PFT", "", "pft", "power_factor"},
    {"f", "Hz", "f", "frequency"},
    {"In", "A", "in", "current"},
    {"U1 angle", "deg", "u1_angle", ""},
    {"U2 angle", "deg", "u2_angle", ""},
    {"U3 angle", "deg", "u3_angle", ""},
    {"I1 angle", "deg", "i1_angle", ""},
    {"I2 angle", "deg", "i2_angle", ""},
    {"I3 angle", "deg", "i3_angle", ""},
    {"U sequence", "", "u_sequence", ""},
    {"I sequence", "", "i_sequence", ""},
}};

// "U1 (V)", or the title alone when the reading has no unit.
QString columnHeader(Reading r);
// The phase sequences are words, every other reading a number.
inline bool isWord(Reading r) {
    return r == rdVoltageSequence || r == rdCurrentSequence;
}

// A reading's name wherever it is named beyond the panel's captions (charts, the phasor
// diagram, file columns), in the wiring it was measured in. Four-wire: its column title
// without the unit ("U1", "I1I2"). Three-wire: the two voltages are line-to-line, Uab and Ucb,
// the currents Ia and Ic, and the angles between them are named after them, as the panel's
// three-wire angle captions do; so a line-to-line voltage never shares a name with a phase
// voltage.
QString readingName(Reading r, int wiring);
// The column title of a reading in files: its name in `wiring` and its unit ("Uab (V)").
QString readingColumn(Reading r, int wiring);
// The reading columns of a file: the four-wire titles in panel order, then those that
// three-wire names otherwise, so that a line-to-line voltage never fills a phase voltage's
// column.
QStringList readingColumns();
// False for what `wiring` does not measure: in three-wire the second phase, the neutral
// current, the sequences and the angles the panel hides. The instrument sends zeros there.
bool measuredIn(Reading r, int wiring);

struct NumericReply {
    // Indexed by Reading; the two sequences are never numbers and stay absent here.
    std::array<std::optional<Decimal>, kLiveFieldCount> value{};
    std::optional<MeasFrame::PhaseSequenceCode> voltageSequence, currentSequence;
    std::uint8_t wiring = MeasFrame::wiring3L1N;  // byte 163 as sent

    const std::optional<Decimal>& operator[](Reading r) const { return value[r]; }
    // "3L" for the three-wire code, "3L-1N" for any other.
    QString wiringText() const;
    // The reading as a file cell: the number, the sequence word, or empty when absent.
    QString text(Reading r) const;
};

// Decimals, unit code 2 (mA, made A), unit code 5 and the powers' sign flags, "OL" and
// numbers past the rendered decimals all as the panel reads them.
NumericReply decodeReply(const RecBuffer& RecData);
