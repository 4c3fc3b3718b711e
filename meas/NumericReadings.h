// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The 41 readings of a measurement reply as numbers, for files and charts that compute with
// them. A number is what the panel shows, exactly: a whole count of units of its last digit,
// so 230.15 stays 230.15. Where the panel shows "OL" or no number, the reading is absent.

#include <QString>
#include <QStringList>
#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <vector>

#include "meas/LiveReadings.h"
#include "protocol/MeasFrame.h"

// Exact decimal: units x 10^-scale.
struct Decimal {
    std::int64_t units = 0;
    std::uint8_t scale = 0;

    // Inline: long logs convert millions of readings.
    double toDouble() const {
        // Powers of ten up to 10^22 are exact doubles: the same quotient as dividing step by
        // step.
        constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        if (scale < std::size(kPowers)) return static_cast<double>(units) / kPowers[scale];
        double divisor = 1.0;
        for (int i = 0; i < scale; ++i) divisor *= 10.0;
        return static_cast<double>(units) / divisor;
    }
    // "230.15", "-1.23", "0.050": every digit the instrument sent, no more.
    QString toString() const;
    // The same text added to `out`, without a QString between: payloads are built per reading.
    void appendTo(QByteArray& out) const;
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

// How a wiring has a reading.
enum class Presence : std::uint8_t {
    absent,    // not measured: the instrument sends zeros there, and no output names it
    measured,  // sent by the instrument
    derived,   // not sent, but it follows from what is; only the site report computes it
};

// A reading in the three-wire wiring: how it is had and under which name and machine key.
struct ThreeWireName {
    Presence presence;
    const char* name;  // nullptr when absent
    const char* key;
};

// One row per reading, in panel order, read by every file, chart and publisher: its title
// and unit as the CSV header gives them ("U1 (V)"), its machine key in JSON, MQTT and
// InfluxDB, the Home Assistant device class that fits it (empty when none does) and the
// decimals it is shown with there. Four-wire measures every reading under `title` and `key`.
// Three-wire's voltages are line-to-line and its currents line currents: they and the angles
// between them have names and keys of their own, never a phase quantity's. Its two wattmeter
// rows and the totals keep the panel's row names (1, 3, T). The unit, the device class and
// the decimals are the same in both wirings. Nothing else decides what three-wire measures.
struct ReadingColumn {
    const char* title;
    const char* unit;  // empty for a pure number or a word
    const char* key;
    const char* deviceClass;
    // The most decimals the instrument sends for it (a voltage may come with fewer); -1 for
    // a word.
    std::int8_t decimals;
    ThreeWireName threeWire;
};

namespace ReadingTable {
inline constexpr ThreeWireName kAbsent{Presence::absent, nullptr, nullptr};
constexpr ThreeWireName measured(const char* name, const char* key) {
    return {Presence::measured, name, key};
}
}  // namespace ReadingTable

// clang-format off
inline constexpr std::array<ReadingColumn, kLiveFieldCount> kReadingColumns = [] {
    using namespace ReadingTable;
    return std::array<ReadingColumn, kLiveFieldCount>{{
        {"U1", "V", "u1", "voltage", 2, measured("Uab", "uab")},
        // Uca is what Uab and Ucb leave, in the place of the middle voltage.
        {"U2", "V", "u2", "voltage", 2, {Presence::derived, "Uca", "uca"}},
        {"U3", "V", "u3", "voltage", 2, measured("Ucb", "ucb")},
        {"I1", "A", "i1", "current", 3, measured("Ia", "ia")},
        {"I2", "A", "i2", "current", 3, kAbsent},
        {"I3", "A", "i3", "current", 3, measured("Ic", "ic")},
        // The angle fields follow the panel's three-wire page: its "UabIc" stands beside
        // the I2I3 field, its "UcbIa" beside U3U1.
        {"U1U2", "deg", "u1u2", "", 1, measured("UabUcb", "uab_ucb")},
        {"U2U3", "deg", "u2u3", "", 1, kAbsent},
        {"U3U1", "deg", "u3u1", "", 1, measured("UcbIa", "ucb_ia")},
        {"I1I2", "deg", "i1i2", "", 1, measured("IaIc", "ia_ic")},
        {"I2I3", "deg", "i2i3", "", 1, measured("UabIc", "uab_ic")},
        {"I3I1", "deg", "i3i1", "", 1, kAbsent},
        {"U1I1", "deg", "u1i1", "", 1, measured("UabIa", "uab_ia")},
        {"U2I2", "deg", "u2i2", "", 1, kAbsent},
        {"U3I3", "deg", "u3i3", "", 1, measured("UcbIc", "ucb_ic")},
        {"P1", "kW", "p1", "power", 4, measured("P1", "p1")},
        {"P2", "kW", "p2", "power", 4, kAbsent},
        {"P3", "kW", "p3", "power", 4, measured("P3", "p3")},
        {"Q1", "kvar", "q1", "reactive_power", 4, measured("Q1", "q1")},
        {"Q2", "kvar", "q2", "reactive_power", 4, kAbsent},
        {"Q3", "kvar", "q3", "reactive_power", 4, measured("Q3", "q3")},
        {"S1", "kVA", "s1", "apparent_power", 4, measured("S1", "s1")},
        {"S2", "kVA", "s2", "apparent_power", 4, kAbsent},
        {"S3", "kVA", "s3", "apparent_power", 4, measured("S3", "s3")},
        {"PT", "kW", "pt", "power", 4, measured("PT", "pt")},
        {"QT", "kvar", "qt", "reactive_power", 4, measured("QT", "qt")},
        {"ST", "kVA", "st", "apparent_power", 4, measured("ST", "st")},
        {"PF1", "", "pf1", "power_factor", 3, measured("PF1", "pf1")},
        {"PF2", "", "pf2", "power_factor", 3, kAbsent},
        {"PF3", "", "pf3", "power_factor", 3, measured("PF3", "pf3")},
        {"PFT", "", "pft", "power_factor", 3, measured("PFT", "pft")},
        {"f", "Hz", "f", "frequency", 2, measured("f", "f")},
        {"In", "A", "in", "current", 3, kAbsent},
        {"U1 angle", "deg", "u1_angle", "", 1, measured("Uab angle", "uab_angle")},
        {"U2 angle", "deg", "u2_angle", "", 1, kAbsent},
        {"U3 angle", "deg", "u3_angle", "", 1, measured("Ucb angle", "ucb_angle")},
        {"I1 angle", "deg", "i1_angle", "", 1, measured("Ia angle", "ia_angle")},
        {"I2 angle", "deg", "i2_angle", "", 1, kAbsent},
        {"I3 angle", "deg", "i3_angle", "", 1, measured("Ic angle", "ic_angle")},
        {"U sequence", "", "u_sequence", "", -1, kAbsent},
        {"I sequence", "", "i_sequence", "", -1, kAbsent},
    }};
}();
// clang-format on

// "U1 (V)", or the title alone when the reading has no unit.
QString columnHeader(Reading r);
// The phase sequences are words, every other reading a number.
inline bool isWord(Reading r) {
    return r == rdVoltageSequence || r == rdCurrentSequence;
}

// How `wiring` has a reading; any wiring code other than three-wire is four-wire, as the
// files name it.
Presence presenceIn(Reading r, int wiring);
// Whether the instrument sends the reading in `wiring`.
inline bool measuredIn(Reading r, int wiring) {
    return presenceIn(r, wiring) == Presence::measured;
}
// Whether `wiring` measures phase `phase` (1 to 3) at all: its voltage and its current.
bool phaseMeasuredIn(int phase, int wiring);
// The readings `wiring` measures, in panel order.
std::vector<Reading> readingsMeasuredIn(int wiring);

// A reading's name wherever it is named beyond the panel's captions (charts, the phasor
// diagram, files, the site report, Home Assistant), in the wiring it was measured in:
// "U1", "I1I2"; three-wire "Uab", "UabIc". A reading three-wire does not have keeps its
// four-wire name there, for a chart that still holds four-wire samples of it.
QString readingName(Reading r, int wiring);
// Its machine key in `wiring` ("u1", three-wire "uab"); nullptr for one `wiring` does not
// have.
const char* readingKey(Reading r, int wiring);
// The column title of a reading in files: its name in `wiring` and its unit ("Uab (V)").
QString readingColumn(Reading r, int wiring);
// The reading columns of a file: the four-wire titles in panel order, then those that
// three-wire measures under other names, so that a line-to-line voltage never fills a phase
// voltage's column.
QStringList readingColumns();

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

// Whether the instrument's field of reading `r` can carry `value`: no more digits than its 16 or
// 32 bits, no more decimals than it is shown with (three more for a current sent in mA).
bool fitsItsField(Reading r, const Decimal& value);

// The phasor of a magnitude and its angle in degrees; nullopt when either is absent.
std::optional<std::complex<double>> phasorOf(const NumericReply& reply, Reading magnitude,
                                             Reading angle);

// Decimals, unit code 2 (mA, made A), unit code 5 and the powers' sign flags, "OL" and
// numbers past the rendered decimals all as the panel reads them.
NumericReply decodeReply(const RecBuffer& RecData);
