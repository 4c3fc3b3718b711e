// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether the voltage leads and current clamps sit where they belong, judged from one reply's
// numbers, and how unbalanced the phases are. Pure: the phasor window and korvane-cli only show
// the result.

#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "meas/NumericReadings.h"

enum class FindingKind {
    noVoltage,
    voltageMissing,
    voltageDoubled,
    voltageOnNeutral,
    commonLeadOpen,
    voltageSequenceInverse,
    clampReversed,
    clampOnConductor,
    clampsRotated,
    powerNegative,
    currentTooSmall,
    loadAngle,
    clampsSwapped,
    clampsAmbiguous,
    clampsUndecided,
    voltageReadsOl,
    currentReadsOl,
};

// "no_voltage", "clamp_on_conductor", ...: the machine name of a kind.
const char* findingKindName(FindingKind kind);

struct Finding;

// One placement of the clamps that explains the readings, with the load it implies; no findings
// is the correct placement, with a load of its own on a phase.
struct ClampCandidate {
    double loadAngle;  // lagging positive
    std::vector<Finding> findings;
};

struct Finding {
    FindingKind kind;
    std::vector<int> phases;              // 1 to 3, as the panel numbers them
    std::optional<int> conductor;         // the phase of the conductor a clamp sits on
    bool reversed = false;                // the clamp (or all clamps) face the wrong way
    std::optional<double> angle;          // load angle in degrees, lagging positive
    bool likely = false;                  // said with doubt: the three-wire load is unbalanced
    bool total = false;                   // power_negative of PT rather than of phases
    bool expected = false;                // judged with the expected power factor
    std::optional<double> expectedAngle;  // load_angle: the expected one, lagging positive
    bool clampsJudged = false;            // voltage_missing: the other phases' clamps were judged
    // clamps_ambiguous: placements that fit the readings, the likely one first where evidence
    // ranks it, then fewer clamps touched and a lagging load before a leading one. load_angle:
    // what reads the same at another load. clamps_undecided: what fits the reading at all.
    std::vector<ClampCandidate> candidates;
    // clamps_ambiguous: the first placement is the likely one, for two clamps that read one
    // current (`oneCurrent`, which it puts on one conductor), else as the only one that meets the
    // expected power factor in every phase. Not ranked: none is likelier.
    bool ranked = false;
    std::vector<int> oneCurrent;
    QString text;  // made from the fields above
};

// The expected load: auto (nullopt) takes the currents' own angles, a power factor narrows the
// placements to those that put each phase's load near its angle, lagging unless `leading`.
struct WiringExpectation {
    std::optional<double> powerFactor;
    bool leading = false;

    // The expected load angle in degrees, lagging positive.
    std::optional<double> loadAngle() const;
};

// "0.8", "0.8lag", "0.8lead", "1": a power factor from 0.5 to 1, lagging unless it says lead.
// Anything else, NaN and infinities among it, is no expectation.
std::optional<WiringExpectation> expectedPowerFactor(const QString& text);

struct WiringCheck {
    // Most basic first; empty when nothing looks wrong. A voltage finding holds back the clamp
    // findings, as the clamps are judged against the voltages.
    std::vector<Finding> findings;
    // The common angle the clamps were judged against, lagging positive.
    std::optional<double> loadAngle;
    // Unbalance by symmetrical components, in per cent: negative over positive sequence (u2),
    // zero over positive (u0, four-wire only). Absent without the magnitudes and angles, and
    // where the phasors turn the inverse way (see Unbalance).
    std::optional<double> voltageU2, voltageU0, currentU2, currentU0;
    bool voltageInverse = false, currentInverse = false;

    QStringList texts() const;
    // Whether a finding says something is wrong; a note about the load (load_angle, but the
    // total's beyond the band) says nothing is.
    bool faultFound() const;
};

// A voltage below this share of the largest is a lead not connected (it reads pick-up only).
inline constexpr double kMissingVoltageShare = 0.20;

// The line of EN 50160 that voltage u2 is compared with, in per cent.
inline constexpr double kVoltageU2LimitPercent = 2.0;

// What the clamp check takes for granted, said beside its findings.
QString wiringAssumption(int wiring);

// How far one phase's load angle may lie from the expected one.
inline constexpr double kExpectedAngleToleranceDeg = 15.0;

// Who reads the findings: the window names its control for the expected power factor,
// korvane-cli (and the site report, made as korvane-cli check --log makes it) its option.
enum class WiringReader { commandLine, window };

WiringCheck checkWiring(const NumericReply& reply, const WiringExpectation& expect = {},
                        WiringReader reader = WiringReader::commandLine);

// Where each phase's own current sits at unity power factor, from the voltage angles in U1 to U3
// (three-wire: Uab and Ucb in U1 and U3, U2 unused).
std::array<double, 3> unityAngles(int wiring, const std::array<double, 3>& voltageAngles);

// The unbalance of the voltages (or the currents) alone, as checkWiring gives it.
struct Unbalance {
    std::optional<double> u2, u0;
    // Each phasor leads the one before by about 120 degrees: they turn the inverse way (two
    // leads or clamps swapped), and a ratio over the positive sequence would be over the wrong
    // one. No figure is given then.
    bool inverse = false;
};

// Said in place of the unbalance figures while the sequence is inverse.
inline constexpr const char* kUnbalanceNotMeaningful =
    QT_TRANSLATE_NOOP("WiringCheck", "not meaningful until the sequence is corrected");
Unbalance unbalanceOf(const NumericReply& reply, bool voltages);
