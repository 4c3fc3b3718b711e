// SPDX-License-Identifier: GPL-3.0-or-later
#include "meas/WiringCheck.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <utility>

using namespace MeasFrame;

namespace {

// The findings' texts, in the window's language; English in korvane-cli, which loads no
// translation.
struct WiringCheckText {
    Q_DECLARE_TR_FUNCTIONS(WiringCheck)
};

// Below this on every lead there is no voltage to judge anything by.
constexpr double kNoVoltageVolts = 10.0;
// A current below this share of the largest is too small for its angle to place its clamp.
constexpr double kSmallCurrentShare = 0.10;
// Two voltages closer than this sit on one phase.
constexpr double kSameAngleDeg = 20.0;
// A lead swapped with N leaves the other two 60 degrees apart, each sqrt(3) times its own.
constexpr double kNeutralPairDeg = 60.0;
constexpr double kNeutralPairToleranceDeg = 20.0;
constexpr double kNeutralMagnitudeRatio = 1.4;
// Phase voltages lie 120 degrees apart; three-wire Ucb leads Uab by 60.
constexpr double kSequenceToleranceDeg = 30.0;
// In the three-wire wiring the voltages are line to line: Ia at unity power factor sits 30
// degrees behind Uab and Ic 30 degrees ahead of Ucb.
constexpr double kLineToPhaseDeg = 30.0;
// Clamp places (three conductors, either way round) lie 60 degrees apart.
constexpr double kPlaceStepDeg = 60.0;
// Load angles the clamps may be judged against, and the margin a common angle may pass it by
// through noise before a shifted placement explains the currents better.
constexpr double kLoadBandDeg = 45.0;
constexpr double kLoadBandMarginDeg = 3.0;
// How far one clamp's lag may stray from the mean load angle: each phase may carry a load of its
// own, so only the band holds them.
constexpr double kSpreadDeg = 2 * (kLoadBandDeg + kLoadBandMarginDeg);
// Past this one phase's angle strays so far from the others' that a clamp one place round
// would read the same at one common angle: the note says so.
constexpr double kNotedSpreadDeg = 20.0;
// Degrees of fit one degree of load angle is worth, between placements that move as many clamps.
constexpr double kLoadAngleWeight = 0.5;
// Past this the load angle is said: the power factor is below 0.87.
constexpr double kNotedLoadAngleDeg = 30.0;
// Three-wire: line currents that differ by more than this share make the clamp findings doubtful.
constexpr double kUnbalancedShare = 0.25;

constexpr Reading kVoltage[3] = {rdU1, rdU2, rdU3};
constexpr Reading kCurrent[3] = {rdI1, rdI2, rdI3};
constexpr Reading kVoltagePhasor[3] = {rdPhasorU1, rdPhasorU2, rdPhasorU3};
constexpr Reading kCurrentPhasor[3] = {rdPhasorI1, rdPhasorI2, rdPhasorI3};
constexpr Reading kActivePower[3] = {rdP1, rdP2, rdP3};

constexpr double kRad = std::numbers::pi / 180.0;

using Phases = std::array<bool, 3>;
using Complex = std::complex<double>;

std::optional<double> number(const NumericReply& reply, Reading r) {
    if (!reply[r]) return std::nullopt;
    return reply[r]->toDouble();
}

// Angle in (-180, 180].
double normalized(double deg) {
    double d = std::fmod(deg, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d <= -180.0) d += 360.0;
    return d;
}

bool near(double deg, double target, double tolerance) {
    return std::fabs(normalized(deg - target)) <= tolerance;
}

// Inverse: each phase leads the one before by 120 degrees, where it should lag.
bool inverseSequence(double first, double second, double third) {
    return near(first - second, -120.0, kSequenceToleranceDeg) &&
           near(second - third, -120.0, kSequenceToleranceDeg);
}

// Negative over positive sequence and zero over positive sequence, in per cent; none over an
// inverse sequence.
Unbalance sequenceRatios(const std::array<Complex, 3>& x) {
    if (std::ranges::all_of(x, [](Complex p) { return std::abs(p) > 0; }) &&
        inverseSequence(std::arg(x[0]) / kRad, std::arg(x[1]) / kRad, std::arg(x[2]) / kRad))
        return {std::nullopt, std::nullopt, true};
    const Complex a = std::polar(1.0, 120.0 * kRad);
    const double positive = std::abs(x[0] + a * x[1] + a * a * x[2]) / 3.0;
    const double negative = std::abs(x[0] + a * a * x[1] + a * x[2]) / 3.0;
    const double zero = std::abs(x[0] + x[1] + x[2]) / 3.0;
    if (!(positive > 0)) return {};
    return {100.0 * negative / positive, 100.0 * zero / positive};
}

// Four-wire: the three phasors as measured. Three-wire: U1 is Uab and U3 is Ucb, so the line
// voltages are Uab, Ubc = -Ucb and Uca = -(Uab + Ubc); I1 and I3 are Ia and Ic, and Ib is what
// they leave. No zero sequence is measured there.
Unbalance unbalance(const NumericReply& reply, const Reading (&magnitudes)[3],
                    const Reading (&angles)[3], bool voltages) {
    if (reply.wiring == wiring3L) {
        const auto first = phasorOf(reply, magnitudes[0], angles[0]);
        const auto third = phasorOf(reply, magnitudes[2], angles[2]);
        if (!first || !third) return {};
        const std::array<Complex, 3> x = voltages ? std::array{*first, -*third, *third - *first}
                                                  : std::array{*first, -(*first + *third), *third};
        const Unbalance ratios = sequenceRatios(x);
        return {ratios.u2, std::nullopt, ratios.inverse};
    }
    std::array<Complex, 3> x;
    for (int k = 0; k < 3; ++k) {
        const auto p = phasorOf(reply, magnitudes[k], angles[k]);
        if (!p) return {};
        x[k] = *p;
    }
    return sequenceRatios(x);
}

QString phaseList(const std::vector<int>& phases, const char* letter) {
    QStringList names;
    for (int p : phases) names << QStringLiteral("%1%2").arg(QLatin1String(letter)).arg(p);
    if (names.size() < 2) return names.join(QString());
    const QString last = names.takeLast();
    return names.join(WiringCheckText::tr(", ")) + WiringCheckText::tr(" and ") + last;
}

QString powerFactorText(double angleDeg) {
    return QString::number(std::cos(angleDeg * kRad), 'f', 2);
}

// "a load lagging 40° (power factor 0.77)".
QString loadText(double angleDeg) {
    if (std::lround(angleDeg) == 0) return WiringCheckText::tr("unity power factor");
    return (angleDeg > 0 ? WiringCheckText::tr("a load lagging %1\u00B0 (power factor %2)")
                         : WiringCheckText::tr("a load leading %1\u00B0 (power factor %2)"))
        .arg(std::lround(std::fabs(angleDeg)))
        .arg(powerFactorText(angleDeg));
}

// A clamp finding in a few words, for a list of placements.
QString shortText(const Finding& f) {
    const int k = f.phases.empty() ? 0 : f.phases.front();
    const int conductor = f.conductor.value_or(0);
    switch (f.kind) {
        case FindingKind::clampReversed:
            return WiringCheckText::tr("I%1 turned round").arg(k);
        case FindingKind::clampOnConductor:
            return (f.reversed ? WiringCheckText::tr("I%1 on phase %2, turned round")
                               : WiringCheckText::tr("I%1 on phase %2"))
                .arg(k)
                .arg(conductor);
        case FindingKind::clampsRotated:
            return (f.reversed ? WiringCheckText::tr("all clamps one place round and turned (I1 on "
                                                     "phase %1)")
                               : WiringCheckText::tr("all clamps one place round (I1 on phase %1)"))
                .arg(conductor);
        case FindingKind::powerNegative:
            return WiringCheckText::tr("all clamps turned round");
        default:
            return f.text;
    }
}

// "a load lagging 20° (power factor 0.94): I2 turned round", in a list of placements.
QString candidateText(const ClampCandidate& c) {
    QStringList said;
    for (const Finding& g : c.findings) said << shortText(g);
    //: %1: a load ("a load lagging 20 degrees (power factor 0.94)"), %2: the clamps placed so,
    //: such as "I1 on phase 2; I3 turned round".
    return WiringCheckText::tr("%1: %2").arg(
        loadText(c.loadAngle),
        c.findings.empty() ? WiringCheckText::tr("correct wiring, a phase with a load of its own")
                           : said.join(WiringCheckText::tr("; ")));
}

// Placements as a short list, one a line; past three, how many more.
constexpr std::size_t kListedCandidates = 3;

QString candidateList(const std::vector<ClampCandidate>& candidates, std::size_t from = 0) {
    QString list;
    for (std::size_t i = from; i < candidates.size() && i < from + kListedCandidates; ++i)
        list += QStringLiteral("\n\u2013 ") + candidateText(candidates[i]);
    if (candidates.size() > from + kListedCandidates)
        list += QStringLiteral("\n\u2013 ") +
                WiringCheckText::tr("%n more", "placements",
                                    int(candidates.size() - from - kListedCandidates));
    return list;
}

// How the reader tells the check the expected power factor.
QString toTellText(WiringReader reader) {
    return reader == WiringReader::window
               ? WiringCheckText::tr(
                     "To tell, choose the expected power factor above the findings.")
               : WiringCheckText::tr("To tell, give --expect-pf, such as 0.9lag or 0.9lead.");
}

QString findingText(const Finding& f, WiringReader reader) {
    const int k = f.phases.empty() ? 0 : f.phases.front();
    //: Put before "faces the wrong way", "sits on the conductor", "one place round".
    const QString doubt = f.likely ? WiringCheckText::tr("likely ") : QString();
    const QString heldBack =
        WiringCheckText::tr(" The clamps are checked once the voltage leads are right.");
    switch (f.kind) {
        case FindingKind::noVoltage:
            return WiringCheckText::tr(
                       "No voltage on any lead: check the voltage leads and their "
                       "fuses.") +
                   heldBack;
        case FindingKind::voltageMissing:
            return WiringCheckText::tr(
                       "U%1 is missing (below 20 % of the largest voltage): check its "
                       "lead and fuse.")
                       .arg(k) +
                   (f.clampsJudged
                        ? WiringCheckText::tr(" The other clamps are judged against their "
                                              "own voltages; clamp I%1 once its lead is "
                                              "right.")
                              .arg(k)
                        : heldBack);
        case FindingKind::voltageDoubled:
            return WiringCheckText::tr(
                       "%1 are on the same phase: one of their leads sits on another "
                       "phase's conductor.")
                       .arg(phaseList(f.phases, "U")) +
                   heldBack;
        case FindingKind::voltageOnNeutral:
            return WiringCheckText::tr(
                       "The U%1 lead and the N lead are swapped (the other two "
                       "voltages are 60\u00B0 apart).")
                       .arg(k) +
                   heldBack;
        case FindingKind::commonLeadOpen:
            return WiringCheckText::tr(
                       "U1 and U3 are opposite: the common lead of phase 2 is open.") +
                   heldBack;
        case FindingKind::voltageSequenceInverse:
            return WiringCheckText::tr("The voltage sequence is inverse: swap two voltage leads.") +
                   heldBack;
        case FindingKind::clampReversed:
            return WiringCheckText::tr(
                       "Clamp I%1 %2faces the wrong way, or phase %1 feeds power back.")
                .arg(k)
                .arg(doubt);
        case FindingKind::clampOnConductor:
            return WiringCheckText::tr("Clamp I%1 %2sits on the conductor of phase %3%4.")
                .arg(k)
                .arg(doubt)
                .arg(f.conductor.value_or(0))
                .arg(f.reversed ? WiringCheckText::tr(" and faces the wrong way") : QString());
        case FindingKind::clampsRotated:
            return f.reversed ? WiringCheckText::tr(
                                    "The clamps are %1one place round and face the wrong way "
                                    "(I1 on the conductor of phase %2), or the voltage leads "
                                    "are one place round and the clamps face the wrong way.")
                                    .arg(doubt)
                                    .arg(f.conductor.value_or(0))
                              : WiringCheckText::tr(
                                    "The clamps are %1one place round (I1 on the conductor of "
                                    "phase %2), or the voltage leads are.")
                                    .arg(doubt)
                                    .arg(f.conductor.value_or(0));
        case FindingKind::powerNegative:
            if (f.total)
                return WiringCheckText::tr(
                    "The total active power PT is negative: the site feeds "
                    "power back, or clamps face the wrong way.");
            if (f.phases.size() > 1)
                return WiringCheckText::tr(
                    "All phases feed power back, or all clamps face the wrong "
                    "way.");
            return WiringCheckText::tr(
                       "P%1 is negative: phase %1 feeds power back, or clamp I%1 faces "
                       "the wrong way.")
                .arg(k);
        case FindingKind::currentTooSmall:
            return WiringCheckText::tr(
                       "I%1 is too small to place (below 10 % of the largest "
                       "current)%2.")
                .arg(k)
                .arg(f.reversed
                         ? WiringCheckText::tr("; P%1 is negative, so its clamp may face the "
                                               "wrong way")
                               .arg(k)
                         : QString());
        case FindingKind::loadAngle: {
            const double angle = f.angle.value_or(0);
            if (f.total)
                return WiringCheckText::tr(
                           "The total load angle is %1\u00B0 (power factor %2), beyond "
                           "45\u00B0: check the clamps.")
                    .arg(std::lround(angle))
                    .arg(powerFactorText(angle));
            const bool unexpected =
                f.expectedAngle &&
                (!f.candidates.empty() ||
                 std::fabs(normalized(angle - *f.expectedAngle)) > kExpectedAngleToleranceDeg);
            if (unexpected)
                return WiringCheckText::tr(
                           "Read as correct wiring at %1, though %2 was expected: no clamp needs "
                           "moving to read so.")
                           .arg(loadText(angle), loadText(*f.expectedAngle)) +
                       (f.candidates.empty()
                            ? QString()
                            : u' ' + WiringCheckText::tr("At the expected load it would read as:") +
                                  candidateList(f.candidates));
            const bool roundAndTurned =
                !f.candidates.empty() && f.candidates.front().findings.size() == 1 &&
                f.candidates.front().findings.front().kind == FindingKind::clampsRotated &&
                f.candidates.front().findings.front().reversed;
            if (!f.candidates.empty() && !roundAndTurned)
                return WiringCheckText::tr(
                           "The phases' load angles differ (on average %1): taken as correct "
                           "wiring with a load of its own on a phase, such as power-factor "
                           "correction. At one common load angle it would read as:")
                           .arg(loadText(angle)) +
                       candidateList(f.candidates);
            QString text =
                (angle >= 0 ? WiringCheckText::tr("All currents lag their voltages by %1\u00B0: a "
                                                  "load at power factor %2; the clamps are judged "
                                                  "against it.")
                            : WiringCheckText::tr("All currents lead their voltages by %1\u00B0: a "
                                                  "load at power factor %2; the clamps are judged "
                                                  "against it."))
                    .arg(std::lround(std::fabs(angle)))
                    .arg(powerFactorText(angle));
            // All clamps one place round and turned read alike at a load 60 degrees away.
            if (!f.candidates.empty()) {
                const double twin = f.candidates.front().loadAngle;
                text += u' ' +
                        (twin >= 0 ? WiringCheckText::tr("So would all clamps one place round and "
                                                         "turned, at a load lagging %1\u00B0.")
                                   : WiringCheckText::tr("So would all clamps one place round and "
                                                         "turned, at a load leading %1\u00B0."))
                            .arg(std::lround(std::fabs(twin))) +
                        u' ' + toTellText(reader);
            }
            return text;
        }
        case FindingKind::clampsSwapped:
            return WiringCheckText::tr(
                "The current sequence is inverse but the voltage sequence is "
                "positive: two current clamps are swapped.");
        case FindingKind::clampsAmbiguous: {
            if (f.ranked) {
                // One clamp in full; more in a few words each.
                const ClampCandidate& likely = f.candidates.front();
                QStringList said;
                for (const Finding& g : likely.findings)
                    said << (likely.findings.size() == 1 ? g.text : shortText(g));
                const QString why = f.oneCurrent.empty()
                                        ? WiringCheckText::tr(
                                              "as it alone meets the expected power factor in "
                                              "every phase")
                                        : WiringCheckText::tr("as %1 read one current")
                                              .arg(phaseList(f.oneCurrent, "I"));
                //: %1: why ("as I1 and I2 read one current"), %2: a load, %3: the clamps placed.
                return WiringCheckText::tr("Most likely, %1, at %2: %3 Also possible:")
                           .arg(why, loadText(likely.loadAngle),
                                likely.findings.size() == 1
                                    ? said.front()
                                    : said.join(WiringCheckText::tr("; ")) + u'.') +
                       candidateList(f.candidates, 1);
            }
            // Placements at much the same load are no more told apart by its power factor.
            const bool sameLoad = std::ranges::all_of(f.candidates, [&](const ClampCandidate& c) {
                return std::fabs(normalized(c.loadAngle - f.candidates.front().loadAngle)) <=
                       kExpectedAngleToleranceDeg;
            });
            if (sameLoad && !f.expected)
                return WiringCheckText::tr(
                           "Equally possible, at much the same load: look at the "
                           "clamps named.") +
                       candidateList(f.candidates);
            return (f.expected ? WiringCheckText::tr("Equally possible at the expected power "
                                                     "factor: look at the clamps named.")
                               : WiringCheckText::tr("Equally possible, as the reading tells them "
                                                     "apart no further. %1")
                                     .arg(toTellText(reader))) +
                   candidateList(f.candidates);
        }
        case FindingKind::clampsUndecided:
            if (f.expected) {
                QStringList loads;
                for (const ClampCandidate& c : f.candidates) loads << loadText(c.loadAngle);
                loads.removeDuplicates();
                return WiringCheckText::tr(
                           "The clamps cannot be placed for %1, as expected: the reading fits "
                           "only %2. Check the expected power factor, or look at the clamps.")
                    .arg(loadText(f.angle.value_or(0)),
                         loads.mid(0, 2).join(WiringCheckText::tr(" or ")));
            }
            return WiringCheckText::tr(
                "The clamps cannot be placed from this reading: no placement puts every "
                "phase's load within 45\u00B0 (power factor above 0.71). Look at the clamps, "
                "or check again under a steadier load.");
        case FindingKind::voltageReadsOl:
            return WiringCheckText::tr(
                       "U%1 reads OL: it is left out, and the other voltages are judged among "
                       "themselves.")
                .arg(k);
        case FindingKind::currentReadsOl:
            return WiringCheckText::tr(
                       "I%1 reads OL: its clamp is left out, and the other clamps are judged "
                       "among themselves.")
                .arg(k);
    }
    return {};
}

// Its words are made once the findings are settled (see checkWiring).
Finding finding(FindingKind kind, std::vector<int> phases = {}) {
    Finding f;
    f.kind = kind;
    f.phases = std::move(phases);
    return f;
}

struct Inputs {
    Phases shown{};
    std::array<std::optional<double>, 3> volts, voltAngles, amps, ampAngles, power;
};

Inputs inputs(const NumericReply& reply) {
    Inputs in;
    for (int k = 0; k < 3; ++k) {
        in.shown[k] = phaseMeasuredIn(k + 1, reply.wiring);
        if (!in.shown[k]) continue;
        in.volts[k] = number(reply, kVoltage[k]);
        in.voltAngles[k] = number(reply, kVoltagePhasor[k]);
        in.amps[k] = number(reply, kCurrent[k]);
        in.ampAngles[k] = number(reply, kCurrentPhasor[k]);
        in.power[k] = number(reply, kActivePower[k]);
    }
    return in;
}

// The largest shown magnitude; an absent ("OL") one is left out.
double largest(const Inputs& in, const std::array<std::optional<double>, 3>& values) {
    double top = 0;
    for (int k = 0; k < 3; ++k)
        if (in.shown[k] && values[k]) top = std::max(top, *values[k]);
    return top;
}

// A shown magnitude that reads OL (or no number) tells nothing of its phase: said, and left out.
std::vector<Finding> olFindings(const Inputs& in) {
    std::vector<Finding> found;
    for (int k = 0; k < 3; ++k)
        if (in.shown[k] && !in.volts[k])
            found.push_back(finding(FindingKind::voltageReadsOl, {k + 1}));
    for (int k = 0; k < 3; ++k)
        if (in.shown[k] && !in.amps[k])
            found.push_back(finding(FindingKind::currentReadsOl, {k + 1}));
    return found;
}

// The voltage leads' findings; the sequence of the leads is judged from the angles, or from
// the instrument's word when an angle is absent.
std::vector<Finding> voltageFindings(const NumericReply& reply, const Inputs& in) {
    const double top = largest(in, in.volts);
    const bool someRead = std::ranges::any_of(
        std::array{0, 1, 2}, [&](int k) { return in.shown[k] && in.volts[k].has_value(); });
    const bool someOl = std::ranges::any_of(
        std::array{0, 1, 2}, [&](int k) { return in.shown[k] && !in.volts[k].has_value(); });
    if (!someRead) return {};
    if (top < kNoVoltageVolts && !someOl) return {finding(FindingKind::noVoltage)};
    // Beside a lead that reads OL, one with no voltage to speak of is missing too.
    const double missingBelow =
        std::max(kMissingVoltageShare * top, someOl ? kNoVoltageVolts : 0.0);
    std::vector<Finding> found;
    for (int k = 0; k < 3; ++k)
        if (in.shown[k] && in.volts[k] && *in.volts[k] < missingBelow)
            found.push_back(finding(FindingKind::voltageMissing, {k + 1}));
    if (!found.empty()) return found;

    const auto& th = in.voltAngles;
    const bool anglesKnown = std::ranges::all_of(
        std::array{0, 1, 2}, [&](int k) { return !in.shown[k] || th[k].has_value(); });
    if (!anglesKnown) {
        if (reply.voltageSequence == seqInverse)
            found.push_back(finding(FindingKind::voltageSequenceInverse));
        return found;
    }
    if (reply.wiring == wiring3L) {
        const double ucbLead = normalized(*th[2] - *th[0]);
        if (std::fabs(ucbLead) >= 180.0 - kSameAngleDeg)
            return {finding(FindingKind::commonLeadOpen, {1, 3})};
        if (std::fabs(ucbLead) <= kSameAngleDeg)
            return {finding(FindingKind::voltageDoubled, {1, 3})};
        if (near(ucbLead, -60.0, kSequenceToleranceDeg))
            found.push_back(finding(FindingKind::voltageSequenceInverse));
        return found;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (near(*th[i], *th[j], kSameAngleDeg))
                found.push_back(finding(FindingKind::voltageDoubled, {i + 1, j + 1}));
    if (!found.empty()) return found;
    for (int k = 0; k < 3; ++k) {
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        if (std::fabs(std::fabs(normalized(*th[i] - *th[j])) - kNeutralPairDeg) <=
                kNeutralPairToleranceDeg &&
            in.volts[i] && in.volts[j] && in.volts[k] &&
            std::min(*in.volts[i], *in.volts[j]) > kNeutralMagnitudeRatio * *in.volts[k])
            return {finding(FindingKind::voltageOnNeutral, {k + 1})};
    }
    if (inverseSequence(*th[0], *th[1], *th[2]))
        found.push_back(finding(FindingKind::voltageSequenceInverse));
    return found;
}

std::array<double, 3> unityAngles(const NumericReply& reply, const Inputs& in) {
    const auto& th = in.voltAngles;
    return ::unityAngles(reply.wiring, {th[0].value_or(0), th[1].value_or(0), th[2].value_or(0)});
}

// A placement of the judged clamps, each in steps of 60 degrees of lag beyond the load angle
// (0: its own conductor, 3: its own turned round), and the load angle it implies.
struct Fit {
    double loadAngle = 0;
    std::array<int, 3> place{};
    int misplaced = 0;
    double spread = 0;     // the widest one phase's angle strays from the load angle
    bool oneLine = false;  // three-wire clamps on one line: a load between lines turns it
    bool byLoad = false;   // three-wire: placed by the load between the lines
    std::array<std::optional<double>, 3> phaseAngle;  // each placed phase's own load angle
    double cost = 0;
};

// Phases' angles this much closer together tell one placement from another that moves as many
// clamps.
constexpr double kClearlyCloserDeg = 10.0;

// Two clamps on one conductor read one current: within these of each other, once turned alike.
// Tight, as a placement must reproduce both readings: past the noise they are two currents.
constexpr double kSameCurrentDeg = 4.0;
constexpr double kSameCurrentShare = 0.05;

// The conductor a clamp sits on, in phases from its own, for its place: two places more lag is
// the next phase, one place is the phase before turned round.
int conductorStep(int place) {
    constexpr int kStep[7] = {0, -1, 1, 0, -1, 1, 0};  // places -3 .. 3
    return kStep[place + 3];
}

int conductorOf(int clamp, int place) {
    return (clamp + conductorStep(place) + 3) % 3;
}

bool turned(int place) {
    return std::abs(place) % 2 == 1;
}

// Whether two clamps that a placement puts on one conductor read the same current there.
bool sharedConductorsAgree(const std::array<int, 3>& place,
                           const std::array<std::optional<Complex>, 3>& current) {
    for (int k = 0; k < 3; ++k)
        for (int l = k + 1; l < 3; ++l) {
            if (!current[k] || !current[l]) continue;
            if (conductorOf(k, place[k]) != conductorOf(l, place[l])) continue;
            const Complex a = turned(place[k]) ? -*current[k] : *current[k];
            const Complex b = turned(place[l]) ? -*current[l] : *current[l];
            const double larger = std::max(std::abs(a), std::abs(b));
            if (std::fabs(std::arg(a / b)) / kRad > kSameCurrentDeg ||
                std::fabs(std::abs(a) - std::abs(b)) > kSameCurrentShare * larger)
                return false;
        }
    return true;
}

// Three-wire: how well the line currents that a placement implies fit a balanced load beside at
// most one load between two lines, all at one load angle. Such loads leave Ia and Ic up to 30
// degrees off their balanced places, so the lags alone cannot place the clamps.
struct LoadFit {
    double angle;     // lagging positive
    double mismatch;  // share of the balanced load's current left unexplained
};

// Past this the placement does not fit such a load.
constexpr double kLoadMismatch = 0.12;
// How far such a load turns one line current from the load angle: a load between two lines
// alone turns it by 30 degrees.
constexpr double kLineTurnDeg = 30.0;

std::optional<LoadFit> threeWireLoad(const NumericReply& reply, const std::array<int, 3>& place,
                                     const std::array<std::optional<Complex>, 3>& current) {
    const int a = conductorOf(0, place[0]), c = conductorOf(2, place[2]);
    const auto uab = phasorOf(reply, rdU1, rdPhasorU1);
    const auto ucb = phasorOf(reply, rdU3, rdPhasorU3);
    if (a == c || !current[0] || !current[2] || !uab || !ucb) return std::nullopt;
    std::array<Complex, 3> line;
    line[a] = turned(place[0]) ? -*current[0] : *current[0];
    line[c] = turned(place[2]) ? -*current[2] : *current[2];
    line[3 - a - c] = -(line[a] + line[c]);
    // Ia and Ic of a unit conductance between each pair of lines, and of all three alike.
    const Complex uca = *ucb - *uab;
    const std::array<std::array<Complex, 2>, 3> pair{
        {{*uab, 0.0}, {0.0, *ucb}, {-uca, uca}}};  // a-b, b-c, c-a
    const std::array<Complex, 2> balanced{*uab - uca, uca + *ucb};
    std::optional<LoadFit> best;
    for (const auto& p : pair) {
        // line = beta * balanced + xi * p; one load angle makes xi / beta real and not negative.
        const Complex det = balanced[0] * p[1] - balanced[1] * p[0];
        if (std::abs(det) == 0.0) continue;
        const Complex beta = (line[0] * p[1] - line[2] * p[0]) / det;
        const Complex xi = (balanced[0] * line[2] - balanced[1] * line[0]) / det;
        if (std::abs(beta) == 0.0) continue;
        const Complex share = xi / beta;
        const double mismatch = std::fabs(share.imag()) + std::max(0.0, -share.real());
        if (!best || mismatch < best->mismatch) best = LoadFit{-std::arg(beta) / kRad, mismatch};
    }
    return best;
}

// Fewer clamps touched first, then a lagging load before a leading one, then fewer clamps off
// their own conductor, then the closer fit
// nearer unity power factor.
bool likelier(const Fit& x, const Fit& y) {
    if (x.misplaced != y.misplaced) return x.misplaced < y.misplaced;
    const bool xLeads = x.loadAngle < 0, yLeads = y.loadAngle < 0;
    if (xLeads != yLeads) return yLeads;
    // A clamp turned on its own conductor is the commoner slip than one on another conductor.
    auto moved = [](const Fit& f) {
        return std::ranges::count_if(f.place, [](int p) { return p != 0 && std::abs(p) != 3; });
    };
    if (moved(x) != moved(y)) return moved(x) < moved(y);
    return x.cost < y.cost;
}

// Every placement of the judged clamps that the readings allow, fewest clamps touched first. A
// placement holds when the angle it leaves each phase lies in a band (each phase may carry a load
// of its own) and two clamps it puts on one conductor read one current; its load is the mean over
// the phases. In three-wire with both clamps judged (`byLoad`), it is the load between the lines it
// fits.
std::vector<Fit> placements(const NumericReply& reply,
                            const std::array<std::optional<double>, 3>& lag,
                            const std::array<std::optional<Complex>, 3>& current, bool byLoad) {
    std::vector<int> judged;
    for (int k = 0; k < 3; ++k)
        if (lag[k]) judged.push_back(k);
    std::vector<Fit> out;
    int combinations = 1;
    for (std::size_t n = 0; n < judged.size(); ++n) combinations *= 6;
    for (int code = 0; code < combinations; ++code) {
        Fit fit;
        int rest = code;
        for (int k : judged) {
            fit.place[k] = rest % 6 - 2;  // -2 .. 3
            rest /= 6;
            fit.misplaced += fit.place[k] != 0;
        }
        if (!sharedConductorsAgree(fit.place, current)) continue;
        double residual = 0;
        // Both three-wire clamps on one line leave its current alone to go by.
        const bool oneLine = byLoad && conductorOf(0, fit.place[0]) == conductorOf(2, fit.place[2]);
        fit.oneLine = oneLine;
        fit.byLoad = byLoad;
        const auto load =
            byLoad && !oneLine ? threeWireLoad(reply, fit.place, current) : std::nullopt;
        if (load) {
            if (load->mismatch > kLoadMismatch) continue;
            fit.loadAngle = load->angle;
            residual = load->mismatch / kRad;
        } else {
            // Each phase may carry a load of its own (power-factor correction on one phase):
            // every phase's angle must lie in a band, not only their mean.
            // The load is the mean over the phases, each once however many clamps it holds.
            Complex sum;
            bool inBand = true;
            Phases summed{};
            for (int k : judged) {
                const double angle = normalized(*lag[k] - fit.place[k] * kPlaceStepDeg);
                const int phase = conductorOf(k, fit.place[k]);
                if (!std::exchange(summed[phase], true)) {
                    sum += std::polar(1.0, angle * kRad);
                    fit.phaseAngle[phase] = angle;
                }
                inBand = inBand && std::fabs(angle) <= kLoadBandDeg + kLoadBandMarginDeg;
            }
            if (!inBand) continue;
            fit.loadAngle = std::arg(sum) / kRad;
            for (int k : judged) {
                const double off =
                    std::fabs(normalized(*lag[k] - fit.place[k] * kPlaceStepDeg - fit.loadAngle));
                fit.spread = std::max(fit.spread, off);
                residual += off;
            }
            if (fit.spread > kSpreadDeg) continue;
        }
        const double slack = oneLine ? kLineTurnDeg : 0.0;
        if (std::fabs(fit.loadAngle) > kLoadBandDeg + kLoadBandMarginDeg + slack) continue;
        // Among as many moved clamps, a load nearer unity power factor is the likelier one.
        fit.cost = residual + kLoadAngleWeight * std::fabs(fit.loadAngle);
        out.push_back(fit);
    }
    std::ranges::stable_sort(out, likelier);
    return out;
}

// Three-wire: whether the line currents differ by more than a quarter, Ia and Ic alone or with
// the Ib they leave.
bool lineCurrentsDiffer(const NumericReply& reply, bool withIb) {
    const auto a = phasorOf(reply, rdI1, rdPhasorI1);
    const auto c = phasorOf(reply, rdI3, rdPhasorI3);
    if (!a || !c) return false;
    std::vector<double> m{std::abs(*a), std::abs(*c)};
    if (withIb) m.push_back(std::abs(*a + *c));
    const auto [lo, hi] = std::ranges::minmax(m);
    return hi > 0 && (hi - lo) > kUnbalancedShare * hi;
}

// What one placement says of the clamps, and which clamps it names.
struct PlacementFindings {
    std::vector<Finding> findings;
    Phases named{};
};

PlacementFindings placementFindings(const Fit& fit, const Inputs& in,
                                    const std::array<std::optional<double>, 3>& lag, int judged,
                                    bool likely) {
    PlacementFindings out;
    // Every shown clamp placed alike: all of them turned, or all one place round, which the
    // voltages cannot tell from all leads one place round.
    int shownCount = 0;
    std::optional<int> common;
    bool alike = true;
    for (int k = 0; k < 3; ++k) {
        if (!in.shown[k]) continue;
        ++shownCount;
        if (!lag[k]) {
            alike = false;
            continue;
        }
        if (common && *common != fit.place[k]) alike = false;
        common = fit.place[k];
    }
    if (alike && common && *common != 0 && judged == shownCount) {
        out.named = {true, true, true};
        if (std::abs(*common) == 3) {
            // All turned round: every phase reads power fed back.
            std::vector<int> phases;
            for (int k = 0; k < 3; ++k)
                if (in.shown[k]) phases.push_back(k + 1);
            Finding f = finding(FindingKind::powerNegative, phases);
            f.reversed = true;
            out.findings.push_back(f);
            return out;
        }
        std::vector<int> phases;
        for (int k = 0; k < 3; ++k)
            if (in.shown[k]) phases.push_back(k + 1);
        Finding f = finding(FindingKind::clampsRotated, phases);
        f.likely = likely;
        f.reversed = turned(*common);
        f.conductor = conductorOf(0, *common) + 1;
        out.findings.push_back(f);
        return out;
    }
    for (int k = 0; k < 3; ++k) {
        if (!lag[k] || fit.place[k] == 0) continue;
        out.named[k] = true;
        Finding f = finding(FindingKind::clampOnConductor, {k + 1});
        f.likely = likely;
        f.reversed = turned(fit.place[k]);
        if (std::abs(fit.place[k]) == 3)
            f.kind = FindingKind::clampReversed;
        else
            f.conductor = conductorOf(k, fit.place[k]) + 1;
        out.findings.push_back(f);
    }
    return out;
}

// Two judged clamps that read one current (the same size, in step or opposite): what a clamp
// on a neighbour's conductor leaves beside the clamp that belongs there. Of several such pairs,
// the closest.
std::optional<std::pair<int, int>> oneCurrentPair(
    const std::array<std::optional<Complex>, 3>& current) {
    std::optional<std::pair<int, int>> closest;
    double closestApart = INFINITY;
    for (int k = 0; k < 3; ++k)
        for (int l = k + 1; l < 3; ++l) {
            if (!current[k] || !current[l]) continue;
            const double larger = std::max(std::abs(*current[k]), std::abs(*current[l]));
            const double size = std::fabs(std::abs(*current[k]) - std::abs(*current[l])) / larger;
            double turn = std::fabs(std::arg(*current[k] / *current[l])) / kRad;
            turn = std::min(turn, 180.0 - turn);
            // Both measures as shares of the current they miss it by.
            const double apart = size + turn * kRad;
            if (size <= kSameCurrentShare && turn <= kSameCurrentDeg && apart < closestApart) {
                closest = std::pair{k, l};
                closestApart = apart;
            }
        }
    return closest;
}

// How a placement meets the expected load: every placed phase near it, some, or none.
enum class Match { all, some, none };

Match matchOf(const Fit& fit, double expectedAngle) {
    // Placed by the load between the lines, the load's one angle is what is compared.
    if (fit.byLoad) {
        const double slack = fit.oneLine ? kLineTurnDeg : 0.0;
        return near(fit.loadAngle, expectedAngle, kExpectedAngleToleranceDeg + slack) ? Match::all
                                                                                      : Match::none;
    }
    int placed = 0, nearBy = 0;
    for (const auto& angle : fit.phaseAngle) {
        if (!angle) continue;
        ++placed;
        nearBy += near(*angle, expectedAngle, kExpectedAngleToleranceDeg);
    }
    return nearBy == placed ? Match::all : nearBy > 0 ? Match::some : Match::none;
}

// Every judged clamp one place round and turned: the placement that reads as the correct one
// at a load 60 degrees away.
bool roundAndTurned(const Fit& fit, const std::array<std::optional<double>, 3>& lag) {
    std::optional<int> common;
    for (int k = 0; k < 3; ++k) {
        if (!lag[k]) continue;
        if (common && *common != fit.place[k]) return false;
        common = fit.place[k];
    }
    return common && std::abs(*common) == 1;
}

struct ClampVerdict {
    std::vector<Finding> findings;
    Phases named{};       // clamps a finding speaks of
    int judged = 0;       // clamps placed by angle
    bool placed = false;  // some placement with every load in band explains the currents
    std::optional<double> loadAngle;
};

ClampVerdict clampFindings(const NumericReply& reply, const Inputs& in,
                           const WiringExpectation& expect) {
    ClampVerdict v;
    const double topCurrent = largest(in, in.amps);
    if (!(topCurrent > 0)) return v;
    const auto unity = unityAngles(reply, in);
    std::array<std::optional<double>, 3> lag;
    std::array<std::optional<Complex>, 3> current;
    for (int k = 0; k < 3; ++k) {
        // A current that reads OL is said as such and left out.
        if (!in.shown[k] || !in.ampAngles[k] || !in.amps[k]) continue;
        if (*in.amps[k] < kSmallCurrentShare * topCurrent) {
            Finding f = finding(FindingKind::currentTooSmall, {k + 1});
            f.reversed = in.power[k].value_or(0) < 0;
            v.findings.push_back(f);
            v.named[k] = true;
            continue;
        }
        lag[k] = normalized(unity[k] - *in.ampAngles[k]);
        current[k] = phasorOf(reply, kCurrent[k], kCurrentPhasor[k]);
        ++v.judged;
    }
    if (v.judged == 0) return v;
    const bool threeWire = reply.wiring == wiring3L;
    const bool likely = threeWire && lineCurrentsDiffer(reply, true);
    // Correct wiring first: with every phase's (line's) own load angle in the band it is taken
    // as such. Only what it cannot explain is placed otherwise; in three-wire by each line's
    // own angle and by a balanced load beside one load between two lines, both, as either
    // load may be the site's.
    std::vector<Fit> inBand = placements(reply, lag, current, false);
    const bool correctFits = !inBand.empty() && inBand.front().misplaced == 0;
    if (!correctFits && threeWire && v.judged == 2) {
        // A placement both loads explain is kept twice, each with its own load, until the
        // expected power factor has had its say.
        for (const Fit& f : placements(reply, lag, current, true)) inBand.push_back(f);
        std::ranges::stable_sort(inBand, likelier);
    }
    if (inBand.empty()) {
        v.findings.push_back(finding(FindingKind::clampsUndecided));
        return v;
    }
    v.placed = true;
    auto candidateOf = [&](const Fit& fit) {
        return ClampCandidate{fit.loadAngle,
                              placementFindings(fit, in, lag, v.judged, likely).findings};
    };
    auto nameClamps = [&](const std::vector<Fit>& fits) {
        for (const Fit& fit : fits)
            for (int k = 0; k < 3; ++k) v.named[k] = v.named[k] || (lag[k] && fit.place[k]);
    };
    const auto told = expect.loadAngle();
    const auto pair = oneCurrentPair(current);
    auto explainsPair = [&](const Fit& f) {
        return pair && conductorOf(pair->first, f.place[pair->first]) ==
                           conductorOf(pair->second, f.place[pair->second]);
    };
    const bool slipShown =
        inBand.front().misplaced == 0 && std::ranges::any_of(inBand, explainsPair);
    if (inBand.front().misplaced == 0 && !slipShown) {
        // A reading that fits the correct wiring is taken as such, whatever the expected power
        // factor: a site is never called miswired for its load. The note says what else reads
        // the same: at the expected load where this is not it; else all clamps one place round
        // and turned at a load 60 degrees away; else, where the phases' angles stray apart, a
        // placement at one common angle.
        const Fit& best = inBand.front();
        v.loadAngle = best.loadAngle;
        // Told a load the correct placement meets only in part, another that meets it
        // throughout is worth a note.
        const bool contradicts =
            told && matchOf(best, *told) != Match::all &&
            (matchOf(best, *told) == Match::none || std::ranges::any_of(inBand, [&](const Fit& f) {
                 return matchOf(f, *told) == Match::all;
             }));
        std::vector<ClampCandidate> others;
        for (const Fit& f : inBand) {
            if (f.misplaced == 0 || others.size() == kListedCandidates) continue;
            const bool twin = !contradicts && (!told || matchOf(f, *told) != Match::none) &&
                              roundAndTurned(f, lag);
            if (contradicts ? matchOf(f, *told) == Match::all : twin)
                others.push_back(candidateOf(f));
        }
        if (others.empty() && !told && best.spread > kNotedSpreadDeg)
            for (const Fit& f : inBand)
                if (f.misplaced > 0 && f.spread < best.spread && others.size() < 2)
                    others.push_back(candidateOf(f));
        if (std::fabs(best.loadAngle) > kNotedLoadAngleDeg || !others.empty() || contradicts) {
            Finding f = finding(FindingKind::loadAngle);
            f.angle = best.loadAngle;
            f.expected = told.has_value();
            f.expectedAngle = told;
            f.candidates = std::move(others);
            v.findings.push_back(f);
        }
        return v;
    }
    // Two clamps reading one current are evidence: the placement that puts them on one
    // conductor moving the fewest clamps is the likely one. Where two such tie (either clamp
    // may be the one on the other's conductor), the one that leaves the phases' angles clearly
    // closer together is; else none is. Told the load, one that meets it in every phase comes
    // before one that does not.
    auto likeliestOf = [&](const std::vector<Fit>& list,
                           std::optional<double> load) -> std::optional<Fit> {
        auto meets = [&](const Fit* f) { return load && matchOf(*f, *load) == Match::all; };
        std::vector<const Fit*> evidenced;
        for (const Fit& fit : list)
            if (explainsPair(fit) && std::ranges::none_of(evidenced, [&](const Fit* e) {
                    return e->place == fit.place;
                }))
                evidenced.push_back(&fit);
        std::ranges::stable_sort(evidenced, [&](const Fit* x, const Fit* y) {
            if (meets(x) != meets(y)) return meets(x);
            return x->misplaced != y->misplaced ? x->misplaced < y->misplaced
                                                : x->spread < y->spread;
        });
        if (evidenced.empty()) return std::nullopt;
        if (evidenced.size() == 1) return *evidenced[0];
        const Fit &first = *evidenced[0], &second = *evidenced[1];
        const bool apart =
            meets(&first) != meets(&second) || first.misplaced < second.misplaced ||
            (!first.byLoad && !second.byLoad && first.spread + kClearlyCloserDeg < second.spread);
        return apart ? std::optional(first) : std::nullopt;
    };
    const std::optional<Fit> likeliest = likeliestOf(inBand, std::nullopt);
    auto isLikeliest = [&](const Fit& f) { return likeliest && f.place == likeliest->place; };
    // The expected power factor only narrows the placements the readings allow: it drops
    // those that put no phase near it. One that meets it in some phases stays, as a phase may
    // carry a load of its own; so does the one the evidence makes likely, which no word about
    // the load outweighs.
    std::vector<Fit> fits = inBand;
    if (told) {
        std::erase_if(fits, [&](const Fit& f) {
            return matchOf(f, *told) == Match::none && !isLikeliest(f);
        });
        if (fits.empty()) {
            // The clamps the readings allow to be wrong stay spoken for.
            nameClamps(inBand);
            Finding f = finding(FindingKind::clampsUndecided);
            f.expected = true;
            f.angle = told;
            for (const Fit& fit : inBand) f.candidates.push_back(candidateOf(fit));
            v.findings.push_back(f);
            return v;
        }
    }
    // Each placement once, with the load that comes first.
    std::vector<Fit> once;
    for (const Fit& f : fits)
        if (std::ranges::none_of(once, [&](const Fit& g) { return g.place == f.place; }))
            once.push_back(f);
    fits = std::move(once);
    if (fits.size() > 1) {
        Finding f = finding(FindingKind::clampsAmbiguous);
        f.expected = told.has_value();
        // Else told the load, the one placement that meets it in every phase, where the others
        // need a phase with a load of its own.
        auto meetsTold = [&](const Fit& x) { return told && matchOf(x, *told) == Match::all; };
        const std::optional<Fit> ranked = likeliestOf(fits, told);
        if (const auto first = std::ranges::find_if(
                fits, [&](const Fit& x) { return ranked && x.place == ranked->place; });
            first != fits.end()) {
            std::rotate(fits.begin(), first, first + 1);
            f.ranked = true;
            f.oneCurrent = {pair->first + 1, pair->second + 1};
        } else if (std::ranges::count_if(fits, meetsTold) == 1) {
            const auto only = std::ranges::find_if(fits, meetsTold);
            std::rotate(fits.begin(), only, only + 1);
            f.ranked = true;
        }
        for (const Fit& fit : fits) f.candidates.push_back(candidateOf(fit));
        nameClamps(fits);
        v.findings.push_back(f);
        return v;
    }
    const Fit& best = fits.front();
    v.loadAngle = best.loadAngle;
    if (std::fabs(best.loadAngle) > kNotedLoadAngleDeg) {
        Finding f = finding(FindingKind::loadAngle);
        f.angle = best.loadAngle;
        f.expected = true;
        v.findings.push_back(f);
    }
    PlacementFindings said = placementFindings(best, in, lag, v.judged, likely);
    for (int k = 0; k < 3; ++k) v.named[k] = v.named[k] || said.named[k];
    for (Finding& f : said.findings) v.findings.push_back(std::move(f));
    return v;
}

// Signs of the active powers, for what the angles did not already say.
std::vector<Finding> powerFindings(const NumericReply& reply, const Inputs& in,
                                   const ClampVerdict& clamps) {
    std::vector<Finding> found;
    int shown = 0, negative = 0;
    for (int k = 0; k < 3; ++k) {
        if (!in.shown[k] || !in.power[k]) continue;
        ++shown;
        negative += *in.power[k] < 0;
    }
    const bool clampSaid = std::ranges::any_of(clamps.findings, [](const Finding& f) {
        return f.kind != FindingKind::loadAngle && f.kind != FindingKind::currentTooSmall;
    });
    if (shown > 0 && negative == shown && !clampSaid) {
        std::vector<int> phases;
        for (int k = 0; k < 3; ++k)
            if (in.shown[k]) phases.push_back(k + 1);
        Finding f = finding(FindingKind::powerNegative, phases);
        f.reversed = true;
        found.push_back(f);
        return found;
    }
    // Two-wattmeter rows go negative on their own past 60 degrees between line voltage and
    // current: in three-wire only a placement that explains nothing makes one a finding.
    const bool wattmeterExplained = reply.wiring == wiring3L && clamps.placed;
    for (int k = 0; k < 3; ++k)
        if (in.shown[k] && !clamps.named[k] && in.power[k].value_or(0) < 0 && !wattmeterExplained)
            found.push_back(finding(FindingKind::powerNegative, {k + 1}));
    if (!found.empty() || clampSaid) return found;

    const auto pt = number(reply, rdPT);
    if (pt && *pt < 0) {
        Finding f = finding(FindingKind::powerNegative);
        f.total = true;
        found.push_back(f);
        return found;
    }
    const auto qt = number(reply, rdQT);
    if (reply.wiring == wiring3L && pt && qt && *pt > 0) {
        const double total = std::atan2(*qt, *pt) / kRad;
        if (std::fabs(total) > kLoadBandDeg) {
            Finding f = finding(FindingKind::loadAngle);
            f.angle = total;
            f.total = true;
            found.push_back(f);
        }
    }
    return found;
}

}  // namespace

const char* findingKindName(FindingKind kind) {
    switch (kind) {
        case FindingKind::noVoltage:
            return "no_voltage";
        case FindingKind::voltageMissing:
            return "voltage_missing";
        case FindingKind::voltageDoubled:
            return "voltage_doubled";
        case FindingKind::voltageOnNeutral:
            return "voltage_on_neutral";
        case FindingKind::commonLeadOpen:
            return "common_lead_open";
        case FindingKind::voltageSequenceInverse:
            return "voltage_sequence_inverse";
        case FindingKind::clampReversed:
            return "clamp_reversed";
        case FindingKind::clampOnConductor:
            return "clamp_on_conductor";
        case FindingKind::clampsRotated:
            return "clamps_rotated";
        case FindingKind::powerNegative:
            return "power_negative";
        case FindingKind::currentTooSmall:
            return "current_too_small";
        case FindingKind::loadAngle:
            return "load_angle";
        case FindingKind::clampsSwapped:
            return "clamps_swapped";
        case FindingKind::clampsAmbiguous:
            return "clamps_ambiguous";
        case FindingKind::clampsUndecided:
            return "clamps_undecided";
        case FindingKind::voltageReadsOl:
            return "voltage_reads_ol";
        case FindingKind::currentReadsOl:
            return "current_reads_ol";
    }
    return "";
}

std::array<double, 3> unityAngles(int wiring, const std::array<double, 3>& voltageAngles) {
    if (wiring != wiring3L) return voltageAngles;
    const double a = voltageAngles[0] - kLineToPhaseDeg;
    const double c = voltageAngles[2] + kLineToPhaseDeg;
    return {a, a - 120.0, c};
}

std::optional<double> WiringExpectation::loadAngle() const {
    if (!powerFactor) return std::nullopt;
    const double lag = std::acos(std::clamp(*powerFactor, 0.0, 1.0)) / kRad;
    return leading ? -lag : lag;
}

std::optional<WiringExpectation> expectedPowerFactor(const QString& text) {
    QString number = text.trimmed().toLower();
    bool leading = false;
    if (number.endsWith(QLatin1String("lead"))) {
        leading = true;
        number.chop(4);
    } else if (number.endsWith(QLatin1String("lag"))) {
        number.chop(3);
    }
    bool ok = false;
    const double pf = number.toDouble(&ok);
    if (!ok || !std::isfinite(pf) || pf < 0.5 || pf > 1.0) return std::nullopt;
    return WiringExpectation{pf, leading};
}

QStringList WiringCheck::texts() const {
    QStringList out;
    for (const Finding& f : findings) out << f.text;
    return out;
}

bool WiringCheck::faultFound() const {
    return std::ranges::any_of(
        findings, [](const Finding& f) { return f.kind != FindingKind::loadAngle || f.total; });
}

QString wiringAssumption(int wiring) {
    if (wiring == wiring3L)
        return WiringCheckText::tr(
            "The three-wire check takes each line's load angle within 45\u00B0, else a balanced "
            "load beside at most one load between two lines; with unbalanced line currents its "
            "clamp findings say \"likely\". Where several placements fit, one is most likely "
            "only where two clamps read one current or it alone meets the expected power factor "
            "in every line.");
    return WiringCheckText::tr(
        "The clamp check takes each phase's load angle within 45\u00B0 (power factor above "
        "0.71); where several placements fit, one is most likely only where two clamps read one "
        "current or it alone meets the expected power factor in every phase.");
}

namespace {

// The words of a finding and of the placements it offers, for their reader.
void withText(Finding& f, WiringReader reader) {
    for (ClampCandidate& candidate : f.candidates)
        for (Finding& g : candidate.findings) withText(g, reader);
    f.text = findingText(f, reader);
}

// Beyond the panel three-wire names its measured voltages and currents Uab, Ucb, Ia and Ic, and
// its findings say them so, as the phasor diagram beside them does.
void nameAsMeasured(Finding& f, int wiring) {
    static const QRegularExpression numbered(QStringLiteral("\\b([UI])([13])\\b"));
    QString named;
    qsizetype from = 0;
    for (auto it = numbered.globalMatch(f.text); it.hasNext();) {
        const auto match = it.next();
        const bool voltage = match.captured(1) == u'U';
        const bool first = match.captured(2) == u'1';
        const Reading reading = voltage ? (first ? rdU1 : rdU3) : (first ? rdI1 : rdI3);
        named += f.text.mid(from, match.capturedStart() - from) + readingName(reading, wiring);
        from = match.capturedEnd();
    }
    f.text = named + f.text.mid(from);
    for (ClampCandidate& candidate : f.candidates)
        for (Finding& g : candidate.findings) nameAsMeasured(g, wiring);
}

}  // namespace

Unbalance unbalanceOf(const NumericReply& reply, bool voltages) {
    return voltages ? unbalance(reply, kVoltage, kVoltagePhasor, true)
                    : unbalance(reply, kCurrent, kCurrentPhasor, false);
}

namespace {

WiringCheck checkAsNumbered(const NumericReply& reply, const WiringExpectation& expect) {
    WiringCheck check;
    const Unbalance voltage = unbalanceOf(reply, true);
    const Unbalance current = unbalanceOf(reply, false);
    check.voltageU2 = voltage.u2;
    check.voltageU0 = voltage.u0;
    check.currentU2 = current.u2;
    check.currentU0 = current.u0;
    check.voltageInverse = voltage.inverse;
    check.currentInverse = current.inverse;

    const Inputs in = inputs(reply);
    check.findings = voltageFindings(reply, in);
    if (check.findings.size() == 1 && check.findings[0].kind == FindingKind::voltageMissing &&
        reply.wiring != wiring3L) {
        // One lead missing in four-wire: the phases whose voltages are right still tell where
        // their clamps sit, so one visit mends both.
        const int k = check.findings[0].phases.front() - 1;
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        const auto& th = in.voltAngles;
        if (th[i] && th[j] && near(*th[i] - *th[j], 120.0, kSequenceToleranceDeg)) {
            Inputs partial = in;
            partial.voltAngles[k] = *th[i] + 120.0;
            partial.ampAngles[k].reset();
            partial.power[k].reset();
            ClampVerdict clamps = clampFindings(reply, partial, expect);
            std::erase_if(clamps.findings, [](const Finding& f) {
                return f.kind == FindingKind::loadAngle || f.kind == FindingKind::clampsUndecided;
            });
            if (clamps.judged > 0) {
                Finding& missing = check.findings[0];
                missing.clampsJudged = true;
                for (Finding& f : clamps.findings) check.findings.push_back(std::move(f));
            }
        }
        return check;
    }
    if (!check.findings.empty()) return check;
    const bool anglesKnown = std::ranges::all_of(
        std::array{0, 1, 2}, [&](int k) { return !in.shown[k] || in.voltAngles[k].has_value(); });

    ClampVerdict clamps;
    if (anglesKnown) clamps = clampFindings(reply, in, expect);
    check.loadAngle = clamps.loadAngle;
    check.findings = clamps.findings;
    if (clamps.judged == 0 && reply.voltageSequence == seqPositive &&
        reply.currentSequence == seqInverse)
        check.findings.push_back(finding(FindingKind::clampsSwapped));
    for (Finding& f : powerFindings(reply, in, clamps)) check.findings.push_back(std::move(f));
    return check;
}

}  // namespace

WiringCheck checkWiring(const NumericReply& reply, const WiringExpectation& expect,
                        WiringReader reader) {
    WiringCheck check = checkAsNumbered(reply, expect);
    std::vector<Finding> ol = olFindings(inputs(reply));
    check.findings.insert(check.findings.begin(), ol.begin(), ol.end());
    for (Finding& f : check.findings) {
        withText(f, reader);
        if (reply.wiring == wiring3L) nameAsMeasured(f, reply.wiring);
    }
    return check;
}
