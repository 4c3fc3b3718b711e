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

// Column titles of the readings in files, with their units, in panel order, as four-wire
// names them.
inline constexpr std::array<const char*, kLiveFieldCount> kReadingColumns{{
    "U1 (V)",
    "U2 (V)",
    "U3 (V)",
    "I1 (A)",
    "I2 (A)",
    "I3 (A)",
    "U1U2 (deg)",
    "U2U3 (deg)",
    "U3U1 (deg)",
    "I1I2 (deg)",
    "I2I3 (deg)",
    "I3I1 (deg)",
    "U1I1 (deg)",
    "U2I2 (deg)",
    "U3I3 (deg)",
    "P1 (kW)",
    "P2 (kW)",
    "P3 (kW)",
    "Q1 (kvar)",
    "Q2 (kvar)",
    "Q3 (kvar)",
    "S1 (kVA)",
    "S2 (kVA)",
    "S3 (kVA)",
    "PT (kW)",
    "QT (kvar)",
    "ST (kVA)",
    "PF1",
    "PF2",
    "PF3",
    "PFT",
    "f (Hz)",
    "In (A)",
    "U1 angle (deg)",
    "U2 angle (deg)",
    "U3 angle (deg)",
    "I1 angle (deg)",
    "I2 angle (deg)",
    "I3 angle (deg)",
    "U sequence",
    "I sequence",
}};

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
