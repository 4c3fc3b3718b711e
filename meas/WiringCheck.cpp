// SPDX-License-Identifier: GPL-3.0-or-later
#include "meas/WiringCheck.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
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
// With an expected power factor the load angle is taken within this of it.
constexpr double kExpectedAngleWindowDeg = 10.0;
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

QString candidateFindingsText(const ClampCandidate& c) {
    QStringList said;
    for (const Finding& g : c.findings) said << g.text;
    return said.join(u' ');
}

// "a load lagging 20° (power factor 0.94): Clamp I2 ...", each, joined.
QString candidatesText(const std::vector<ClampCandidate>& candidates, const QString& joint) {
    QStringList each;
    for (const ClampCandidate& c : candidates)
        //: %1: a load ("a load lagging 20 degrees (power factor 0.94)"), %2: what it reads as.
        each << WiringCheckText::tr("%1: %2").arg(loadText(c.loadAngle), candidateFindingsText(c));
    return each.join(joint);
}

QString findingText(const Finding& f) {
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
                std::fabs(normalized(angle - *f.expectedAngle)) > kExpectedAngleWindowDeg;
            QString text =
                f.candidates.empty() || unexpected
                    ? (angle >= 0 ? WiringCheckText::tr(
                                        "All currents lag their voltages by %1\u00B0: a load at "
                                        "power factor %2; the clamps are judged against it.")
                                  : WiringCheckText::tr(
                                        "All currents lead their voltages by %1\u00B0: a load at "
                                        "power factor %2; the clamps are judged against it."))
                          .arg(std::lround(std::fabs(angle)))
                          .arg(powerFactorText(angle))
                    : WiringCheckText::tr(
                          "The phases' load angles differ (on average %1): taken as correct "
                          "wiring with a load of its own on a phase, such as power-factor "
                          "correction. At one common load angle it would read as, at %2")
                          .arg(loadText(angle),
                               candidatesText(f.candidates, WiringCheckText::tr(" Or at ")));
            if (unexpected) {
                text += WiringCheckText::tr(
                            " It is not the expected %1; the wiring is still taken as correct, "
                            "which reads so without moving a clamp.")
                            .arg(loadText(*f.expectedAngle));
                if (!f.candidates.empty())
                    text += WiringCheckText::tr(" At the expected load it would read as, at %1")
                                .arg(candidatesText(f.candidates, WiringCheckText::tr(" Or at ")));
                return text;
            }
            // All clamps turned or one place round read alike at a load 60 degrees away.
            if (!f.expected && f.candidates.empty())
                text += WiringCheckText::tr(
                    " All clamps turned or one place round would read the same at a load "
                    "60\u00B0 away: give the expected power factor to tell.");
            return text;
        }
        case FindingKind::clampsSwapped:
            return WiringCheckText::tr(
                "The current sequence is inverse but the voltage sequence is "
                "positive: two current clamps are swapped.");
        case FindingKind::clampsAmbiguous: {
            const ClampCandidate& first = f.candidates.front();
            std::vector<ClampCandidate> rest(f.candidates.begin() + 1, f.candidates.end());
            const bool bothWays =
                std::ranges::any_of(f.candidates,
                                    [](const ClampCandidate& c) { return c.loadAngle < 0; }) &&
                std::ranges::any_of(f.candidates,
                                    [](const ClampCandidate& c) { return c.loadAngle >= 0; });
            const QString advice =
                f.expected ? WiringCheckText::tr(
                                 "Each fits the expected power factor: look at the clamps "
                                 "named.")
                : bothWays ? WiringCheckText::tr(
                                 "Give the expected power factor with lag or lead (such as "
                                 "--expect-pf 0.9lag) to tell.")
                           : WiringCheckText::tr("Give the expected power factor to tell.");
            return WiringCheckText::tr(
                       "The currents fit %1 placements of the clamps. Most likely, at %2: %3 "
                       "Or at %4 %5")
                .arg(f.candidates.size())
                .arg(loadText(first.loadAngle), candidateFindingsText(first),
                     candidatesText(rest, WiringCheckText::tr(" Or at ")), advice);
        }
        case FindingKind::clampsUndecided:
            if (f.expected)
                return WiringCheckText::tr(
                           "The clamps cannot be placed from this reading: no placement fits "
                           "%1, as expected. Check the expected power factor, or look at the "
                           "clamps.")
                    .arg(loadText(f.angle.value_or(0)));
            return WiringCheckText::tr(
                "The clamps cannot be placed from this reading: no placement puts every "
                "phase's load within 45\u00B0 (power factor above 0.71). Look at the clamps, "
                "or check again under a steadier load.");
    }
    return {};
}

Finding made(Finding f) {
    f.text = findingText(f);
    return f;
}

Finding bare(FindingKind kind, std::vector<int> phases = {}) {
    Finding f;
    f.kind = kind;
    f.phases = std::move(phases);
    return f;
}

Finding finding(FindingKind kind, std::vector<int> phases = {}) {
    return made(bare(kind, std::move(phases)));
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

// The largest shown magnitude; an absent ("OL") one counts as larger than any.
double largest(const Inputs& in, const std::array<std::optional<double>, 3>& values) {
    double top = 0;
    for (int k = 0; k < 3; ++k)
        if (in.shown[k]) top = std::max(top, values[k].value_or(INFINITY));
    return top;
}

// The voltage leads' findings; the sequence of the leads is judged from the angles, or from
// the instrument's word when an angle is absent.
std::vector<Finding> voltageFindings(const NumericReply& reply, const Inputs& in) {
    const double top = largest(in, in.volts);
    if (top < kNoVoltageVolts) return {finding(FindingKind::noVoltage)};
    std::vector<Finding> found;
    for (int k = 0; k < 3; ++k)
        if (in.shown[k] && in.volts[k] && *in.volts[k] < kMissingVoltageShare * top)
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
    double cost = 0;
};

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

struct Band {
    double centre, halfWidth;
};

// Load angles the clamps may be judged against: within the band, or near the expected load.
std::vector<Band> loadBands(const WiringExpectation& expect) {
    if (const auto expected = expect.loadAngle()) return {{*expected, kExpectedAngleWindowDeg}};
    return {{0.0, kLoadBandDeg + kLoadBandMarginDeg}};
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

// Every placement of the judged clamps that the readings allow, the likeliest first. A placement
// holds when the angle it leaves each phase lies in a band (each phase may carry a load of its
// own) and two clamps it puts on one conductor read one current; its load is the mean over the
// phases. In three-wire with both clamps judged (`byLoad`), it is the load between the lines it
// fits.
std::vector<Fit> placements(const NumericReply& reply,
                            const std::array<std::optional<double>, 3>& lag,
                            const std::array<std::optional<Complex>, 3>& current,
                            const std::vector<Band>& bands, double spread, bool byLoad) {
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
                if (!std::exchange(summed[conductorOf(k, fit.place[k])], true))
                    sum += std::polar(1.0, angle * kRad);
                inBand = inBand && std::ranges::any_of(bands, [&](const Band& b) {
                             return near(angle, b.centre, b.halfWidth);
                         });
            }
            if (!inBand) continue;
            fit.loadAngle = std::arg(sum) / kRad;
            for (int k : judged) {
                const double off =
                    std::fabs(normalized(*lag[k] - fit.place[k] * kPlaceStepDeg - fit.loadAngle));
                fit.spread = std::max(fit.spread, off);
                residual += off;
            }
            if (fit.spread > spread) continue;
        }
        const double slack = oneLine ? kLineTurnDeg : 0.0;
        if (std::ranges::none_of(bands, [&](const Band& b) {
                return near(fit.loadAngle, b.centre, b.halfWidth + slack);
            }))
            continue;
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
            Finding f = bare(FindingKind::powerNegative, phases);
            f.reversed = true;
            out.findings.push_back(made(f));
            return out;
        }
        std::vector<int> phases;
        for (int k = 0; k < 3; ++k)
            if (in.shown[k]) phases.push_back(k + 1);
        Finding f = bare(FindingKind::clampsRotated, phases);
        f.likely = likely;
        f.reversed = turned(*common);
        f.conductor = conductorOf(0, *common) + 1;
        out.findings.push_back(made(f));
        return out;
    }
    for (int k = 0; k < 3; ++k) {
        if (!lag[k] || fit.place[k] == 0) continue;
        out.named[k] = true;
        Finding f = bare(FindingKind::clampOnConductor, {k + 1});
        f.likely = likely;
        f.reversed = turned(fit.place[k]);
        if (std::abs(fit.place[k]) == 3)
            f.kind = FindingKind::clampReversed;
        else
            f.conductor = conductorOf(k, fit.place[k]) + 1;
        out.findings.push_back(made(f));
    }
    return out;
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
        if (!in.shown[k] || !in.ampAngles[k]) continue;
        if (in.amps[k] && *in.amps[k] < kSmallCurrentShare * topCurrent) {
            Finding f = bare(FindingKind::currentTooSmall, {k + 1});
            f.reversed = in.power[k].value_or(0) < 0;
            v.findings.push_back(made(f));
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
    // Three-wire with both clamps judged: by the load between the lines, and where no such
    // load fits, by each line's own angle.
    auto fitsWithin = [&](const std::vector<Band>& bands) {
        std::vector<Fit> fits;
        if (threeWire && v.judged == 2)
            fits = placements(reply, lag, current, bands, kSpreadDeg, true);
        if (fits.empty()) fits = placements(reply, lag, current, bands, kSpreadDeg, false);
        return fits;
    };
    const std::vector<Fit> inBand = fitsWithin(loadBands({}));
    if (inBand.empty()) {
        Finding f = bare(FindingKind::clampsUndecided);
        v.findings.push_back(made(f));
        return v;
    }
    v.placed = true;
    // A reading that fits the correct wiring is taken as such, whatever the expected power
    // factor: a site must not be called miswired for its load.
    if (inBand.front().misplaced == 0) {
        const Fit& best = inBand.front();
        v.loadAngle = best.loadAngle;
        // What else reads the same: at the expected load where it is not this one, else at
        // one common angle where the phases' angles stray apart.
        const auto told = expect.loadAngle();
        const bool contradicts =
            told && std::fabs(normalized(best.loadAngle - *told)) > kExpectedAngleWindowDeg;
        std::vector<ClampCandidate> others;
        for (const Fit& f : inBand) {
            const bool fitsTold = contradicts && std::fabs(normalized(f.loadAngle - *told)) <=
                                                     kExpectedAngleWindowDeg;
            const bool tighter =
                !contradicts && best.spread > kNotedSpreadDeg && f.spread < best.spread;
            if (f.misplaced > 0 && (fitsTold || tighter) && others.size() < 2)
                others.push_back(
                    {f.loadAngle, placementFindings(f, in, lag, v.judged, likely).findings});
        }
        if (std::fabs(best.loadAngle) > kNotedLoadAngleDeg || !others.empty() || contradicts) {
            Finding f = bare(FindingKind::loadAngle);
            f.angle = best.loadAngle;
            f.expected = expect.powerFactor.has_value();
            f.expectedAngle = told;
            f.candidates = std::move(others);
            v.findings.push_back(made(f));
        }
        return v;
    }
    // The expected power factor only narrows the placements the readings allow.
    std::vector<Fit> fits = inBand;
    if (const auto told = expect.loadAngle()) {
        std::erase_if(fits, [&](const Fit& f) {
            return std::fabs(normalized(f.loadAngle - *told)) >
                   kExpectedAngleWindowDeg + (f.oneLine ? kLineTurnDeg : 0.0);
        });
        if (fits.empty()) {
            // The clamps the readings allow to be wrong stay spoken for.
            for (const Fit& fit : inBand)
                for (int k = 0; k < 3; ++k) v.named[k] = v.named[k] || (lag[k] && fit.place[k]);
            Finding f = bare(FindingKind::clampsUndecided);
            f.expected = true;
            f.angle = expect.loadAngle();
            v.findings.push_back(made(f));
            return v;
        }
    }
    const Fit& best = fits.front();
    if (fits.size() > 1) {
        Finding f = bare(FindingKind::clampsAmbiguous);
        f.expected = expect.powerFactor.has_value();
        for (const Fit& fit : fits) {
            const PlacementFindings said = placementFindings(fit, in, lag, v.judged, likely);
            f.candidates.push_back({fit.loadAngle, said.findings});
            for (int k = 0; k < 3; ++k) v.named[k] = v.named[k] || said.named[k];
        }
        v.findings.push_back(made(f));
        return v;
    }
    v.loadAngle = best.loadAngle;
    if (std::fabs(best.loadAngle) > kNotedLoadAngleDeg) {
        Finding f = bare(FindingKind::loadAngle);
        f.angle = best.loadAngle;
        f.expected = true;
        v.findings.push_back(made(f));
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
        Finding f = bare(FindingKind::powerNegative, phases);
        f.reversed = true;
        found.push_back(made(f));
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
        Finding f = bare(FindingKind::powerNegative);
        f.total = true;
        found.push_back(made(f));
        return found;
    }
    const auto qt = number(reply, rdQT);
    if (reply.wiring == wiring3L && pt && qt && *pt > 0) {
        const double total = std::atan2(*qt, *pt) / kRad;
        if (std::fabs(total) > kLoadBandDeg) {
            Finding f = bare(FindingKind::loadAngle);
            f.angle = total;
            f.total = true;
            found.push_back(made(f));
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

QString wiringAssumption(int wiring) {
    if (wiring == wiring3L)
        return WiringCheckText::tr(
            "The three-wire check takes a balanced load, beside at most one load between two "
            "lines, at one load angle within 45\u00B0, else each line's own angle within "
            "45\u00B0; with unbalanced line currents its clamp findings say \"likely\". Where "
            "several placements fit, the fewest clamps touched and a lagging load come first.");
    return WiringCheckText::tr(
        "The clamp check takes each phase's load angle within 45\u00B0 (power factor above "
        "0.71); where several placements fit, the fewest clamps touched and a lagging load come "
        "first.");
}

namespace {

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
                missing = made(missing);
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

WiringCheck checkWiring(const NumericReply& reply, const WiringExpectation& expect) {
    WiringCheck check = checkAsNumbered(reply, expect);
    if (reply.wiring == wiring3L)
        for (Finding& f : check.findings) nameAsMeasured(f, reply.wiring);
    return check;
}
