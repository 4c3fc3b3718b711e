// SPDX-License-Identifier: GPL-3.0-or-later
#include "meas/WiringCheck.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

using namespace MeasFrame;

namespace {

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
// How far one clamp's lag may stray from the common load angle: up to half a place with three
// clamps, whose mean tells the load; less with the two three-wire clamps, unless the line
// currents are unbalanced, when a load between two lines turns them by up to 30 degrees.
constexpr double kSpreadDeg = 30.0;
constexpr double kThreeWireSpreadDeg = 25.0;
constexpr double kUnbalancedSpreadDeg = 32.0;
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

std::optional<Complex> phasor(const NumericReply& reply, Reading magnitude, Reading angle) {
    const auto m = number(reply, magnitude);
    const auto a = number(reply, angle);
    if (!m || !a) return std::nullopt;
    return std::polar(*m, *a * kRad);
}

// Negative over positive sequence and zero over positive sequence, in per cent.
struct SequenceRatios {
    std::optional<double> u2, u0;
};

SequenceRatios sequenceRatios(const std::array<Complex, 3>& x) {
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
SequenceRatios unbalance(const NumericReply& reply, const Reading (&magnitudes)[3],
                         const Reading (&angles)[3], bool voltages) {
    if (reply.wiring == wiring3L) {
        const auto first = phasor(reply, magnitudes[0], angles[0]);
        const auto third = phasor(reply, magnitudes[2], angles[2]);
        if (!first || !third) return {};
        const std::array<Complex, 3> x = voltages ? std::array{*first, -*third, *third - *first}
                                                  : std::array{*first, -(*first + *third), *third};
        return {sequenceRatios(x).u2, std::nullopt};
    }
    std::array<Complex, 3> x;
    for (int k = 0; k < 3; ++k) {
        const auto p = phasor(reply, magnitudes[k], angles[k]);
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
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString powerFactorText(double angleDeg) {
    return QString::number(std::cos(angleDeg * kRad), 'f', 2);
}

QString findingText(const Finding& f) {
    const int k = f.phases.empty() ? 0 : f.phases.front();
    const QString doubt = f.likely ? QStringLiteral("likely ") : QString();
    const QString heldBack =
        QStringLiteral(" The clamps are checked once the voltage leads are right.");
    switch (f.kind) {
        case FindingKind::noVoltage:
            return QStringLiteral(
                       "No voltage on any lead: check the voltage leads and their "
                       "fuses.") +
                   heldBack;
        case FindingKind::voltageMissing:
            return QStringLiteral(
                       "U%1 is missing (below 20 % of the largest voltage): check its "
                       "lead and fuse.")
                       .arg(k) +
                   heldBack;
        case FindingKind::voltageDoubled:
            return QStringLiteral(
                       "%1 are on the same phase: one of their leads sits on another "
                       "phase's conductor.")
                       .arg(phaseList(f.phases, "U")) +
                   heldBack;
        case FindingKind::voltageOnNeutral:
            return QStringLiteral(
                       "The U%1 lead and the N lead are swapped (the other two "
                       "voltages are 60\u00B0 apart).")
                       .arg(k) +
                   heldBack;
        case FindingKind::commonLeadOpen:
            return QStringLiteral("U1 and U3 are opposite: the common lead of phase 2 is open.") +
                   heldBack;
        case FindingKind::voltageSequenceInverse:
            return QStringLiteral("The voltage sequence is inverse: swap two voltage leads.") +
                   heldBack;
        case FindingKind::clampReversed:
            return QStringLiteral("Clamp I%1 %2faces the wrong way, or phase %1 feeds power back.")
                .arg(k)
                .arg(doubt);
        case FindingKind::clampOnConductor:
            return QStringLiteral("Clamp I%1 %2sits on the conductor of phase %3%4.")
                .arg(k)
                .arg(doubt)
                .arg(f.conductor.value_or(0))
                .arg(f.reversed ? QStringLiteral(" and faces the wrong way") : QString());
        case FindingKind::clampsRotated:
            return f.reversed ? QStringLiteral(
                                    "The clamps are %1one place round and face the wrong way "
                                    "(I1 on the conductor of phase %2), or the voltage leads "
                                    "are one place round and the clamps face the wrong way.")
                                    .arg(doubt)
                                    .arg(f.conductor.value_or(0))
                              : QStringLiteral(
                                    "The clamps are %1one place round (I1 on the conductor of "
                                    "phase %2), or the voltage leads are.")
                                    .arg(doubt)
                                    .arg(f.conductor.value_or(0));
        case FindingKind::powerNegative:
            if (f.total)
                return QStringLiteral(
                    "The total active power PT is negative: the site feeds "
                    "power back, or clamps face the wrong way.");
            if (f.phases.size() > 1)
                return QStringLiteral(
                    "All phases feed power back, or all clamps face the wrong "
                    "way.");
            return QStringLiteral(
                       "P%1 is negative: phase %1 feeds power back, or clamp I%1 faces "
                       "the wrong way.")
                .arg(k);
        case FindingKind::currentTooSmall:
            return QStringLiteral(
                       "I%1 is too small to place (below 10 % of the largest "
                       "current)%2.")
                .arg(k)
                .arg(f.reversed ? QStringLiteral("; P%1 is negative, so its clamp may face the "
                                                 "wrong way")
                                      .arg(k)
                                : QString());
        case FindingKind::loadAngle: {
            const double angle = f.angle.value_or(0);
            if (f.total)
                return QStringLiteral(
                           "The total load angle is %1\u00B0 (power factor %2), beyond "
                           "45\u00B0: check the clamps.")
                    .arg(std::lround(angle))
                    .arg(powerFactorText(angle));
            // All clamps turned or one place round read alike at a load 60 degrees away.
            return QStringLiteral(
                       "All currents %1 their voltages by %2\u00B0: a load at power "
                       "factor %3; the clamps are judged against it.%4")
                .arg(angle >= 0 ? QStringLiteral("lag") : QStringLiteral("lead"))
                .arg(std::lround(std::fabs(angle)))
                .arg(powerFactorText(angle))
                .arg(f.expected ? QString()
                                : QStringLiteral(" All clamps turned or one place round would "
                                                 "read the same at a load 60\u00B0 away: give "
                                                 "the expected power factor to tell."));
        }
        case FindingKind::clampsSwapped:
            return QStringLiteral(
                "The current sequence is inverse but the voltage sequence is "
                "positive: two current clamps are swapped.");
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
        in.shown[k] = measuresPhase(reply.wiring, k);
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
    // Positive: U2 lags U1 by 120 degrees and U3 lags U2 by 120.
    if (near(*th[0] - *th[1], -120.0, kSequenceToleranceDeg) &&
        near(*th[1] - *th[2], -120.0, kSequenceToleranceDeg))
        found.push_back(finding(FindingKind::voltageSequenceInverse));
    return found;
}

// Where each phase's own current sits at unity power factor, from the voltage phasors.
std::array<double, 3> unityAngles(const NumericReply& reply, const Inputs& in) {
    if (reply.wiring != wiring3L) return {*in.voltAngles[0], *in.voltAngles[1], *in.voltAngles[2]};
    const double a = *in.voltAngles[0] - kLineToPhaseDeg;
    const double c = *in.voltAngles[2] + kLineToPhaseDeg;
    return {a, a - 120.0, c};
}

// One load angle for all clamps and each clamp's place from it, in steps of 60 degrees of lag
// beyond that angle (0: its own conductor, 3: its own turned round).
struct Fit {
    double loadAngle = 0;
    std::array<int, 3> place{};
    int misplaced = 0;
    double residual = 0;
};

// Two clamps on one conductor read one current: within these of each other, once turned alike.
constexpr double kSameCurrentDeg = 10.0;
constexpr double kSameCurrentShare = 0.10;

// The conductor a clamp sits on, in phases from its own, for its place: two places more lag is
// the next phase, one place is the phase before turned round.
int conductorStep(int place) {
    constexpr int kStep[7] = {0, -1, 1, 0, -1, 1, 0};  // places -3 .. 3
    return kStep[place + 3];
}

// Whether two clamps that a placement puts on one conductor read the same current there.
bool sharedConductorsAgree(const std::array<int, 3>& place,
                           const std::array<std::optional<Complex>, 3>& current) {
    for (int k = 0; k < 3; ++k)
        for (int l = k + 1; l < 3; ++l) {
            if (!current[k] || !current[l]) continue;
            if ((k + conductorStep(place[k]) + 3) % 3 != (l + conductorStep(place[l]) + 3) % 3)
                continue;
            const Complex a = std::abs(place[k]) % 2 ? -*current[k] : *current[k];
            const Complex b = std::abs(place[l]) % 2 ? -*current[l] : *current[l];
            const double larger = std::max(std::abs(a), std::abs(b));
            if (std::fabs(std::arg(a / b)) / kRad > kSameCurrentDeg ||
                std::fabs(std::abs(a) - std::abs(b)) > kSameCurrentShare * larger)
                return false;
        }
    return true;
}

Fit fitAt(double loadAngle, const std::array<std::optional<double>, 3>& lag) {
    Fit fit;
    fit.loadAngle = loadAngle;
    for (int k = 0; k < 3; ++k) {
        if (!lag[k]) continue;
        const double beyond = normalized(*lag[k] - loadAngle);
        int place = static_cast<int>(std::lround(beyond / kPlaceStepDeg));
        if (place == -3) place = 3;
        fit.place[k] = place;
        fit.misplaced += place != 0;
        fit.residual += std::fabs(normalized(beyond - place * kPlaceStepDeg));
    }
    return fit;
}

// The placement that needs the fewest clamps moved, then fits closest. Its load angle is the
// mean of the lags it leaves; that must lie in the band (or by the expected angle), and every
// clamp's lag within `spread` of it.
std::optional<Fit> bestFit(const std::array<std::optional<double>, 3>& lag,
                           const std::array<std::optional<Complex>, 3>& current,
                           const WiringExpectation& expect, double spread) {
    struct Band {
        double centre, halfWidth;
    };
    std::vector<Band> bands{{0.0, kLoadBandDeg + kLoadBandMarginDeg}};
    if (expect.powerFactor) {
        const double expected = std::acos(std::clamp(*expect.powerFactor, 0.0, 1.0)) / kRad;
        bands = {{expected, kExpectedAngleWindowDeg}, {-expected, kExpectedAngleWindowDeg}};
    }
    std::vector<Fit> fits;
    for (const Band& band : bands)
        for (double d = -band.halfWidth; d <= band.halfWidth; d += 1.0)
            fits.push_back(fitAt(band.centre + d, lag));
    // Among as many moved clamps, a load nearer unity power factor is the likelier one.
    auto cost = [](const Fit& f) { return f.residual + kLoadAngleWeight * std::fabs(f.loadAngle); };
    std::ranges::stable_sort(fits, [&](const Fit& x, const Fit& y) {
        if (x.misplaced != y.misplaced) return x.misplaced < y.misplaced;
        return cost(x) < cost(y);
    });
    for (Fit& fit : fits) {
        std::array<std::optional<double>, 3> own;
        Complex sum;
        for (int k = 0; k < 3; ++k) {
            if (!lag[k]) continue;
            own[k] = *lag[k] - fit.place[k] * kPlaceStepDeg;
            sum += std::polar(1.0, *own[k] * kRad);
        }
        const double mean = std::arg(sum) / kRad;
        const bool inBand = std::ranges::any_of(
            bands, [&](const Band& b) { return near(mean, b.centre, b.halfWidth); });
        const bool tight = std::ranges::all_of(
            own, [&](const std::optional<double>& x) { return !x || near(*x, mean, spread); });
        if (inBand && tight && sharedConductorsAgree(fit.place, current)) {
            fit.loadAngle = mean;
            return fit;
        }
    }
    return std::nullopt;
}

// The phase whose current at `loadAngle` would sit within half a place of `deg`.
std::optional<int> conductorAt(const std::array<double, 3>& unity, double loadAngle, double deg) {
    for (int j = 0; j < 3; ++j)
        if (near(unity[j] - loadAngle, deg, kPlaceStepDeg / 2)) return j + 1;
    return std::nullopt;
}

// Three-wire: whether the line currents differ by more than a quarter, Ia and Ic alone or with
// the Ib they leave.
bool lineCurrentsDiffer(const NumericReply& reply, bool withIb) {
    const auto a = phasor(reply, rdI1, rdPhasorI1);
    const auto c = phasor(reply, rdI3, rdPhasorI3);
    if (!a || !c) return false;
    std::vector<double> m{std::abs(*a), std::abs(*c)};
    if (withIb) m.push_back(std::abs(*a + *c));
    const auto [lo, hi] = std::ranges::minmax(m);
    return hi > 0 && (hi - lo) > kUnbalancedShare * hi;
}

struct ClampVerdict {
    std::vector<Finding> findings;
    Phases named{};  // clamps a finding speaks of
    int judged = 0;  // clamps placed by angle
    std::optional<double> loadAngle;
    bool allReversed = false;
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
        current[k] = phasor(reply, kCurrent[k], kCurrentPhasor[k]);
        ++v.judged;
    }
    if (v.judged == 0) return v;
    // A misplaced clamp upsets the Ib that Ia and Ic imply, so the spread allowed goes by Ia
    // and Ic alone.
    const bool threeWire = reply.wiring == wiring3L;
    const bool likely = threeWire && lineCurrentsDiffer(reply, true);
    const double spread = !threeWire                         ? kSpreadDeg
                          : lineCurrentsDiffer(reply, false) ? kUnbalancedSpreadDeg
                                                             : kThreeWireSpreadDeg;
    const auto fit = bestFit(lag, current, expect, spread);
    if (!fit) return v;
    v.loadAngle = fit->loadAngle;
    if (std::fabs(fit->loadAngle) > kNotedLoadAngleDeg) {
        Finding f = bare(FindingKind::loadAngle);
        f.angle = fit->loadAngle;
        f.expected = expect.powerFactor.has_value();
        v.findings.push_back(made(f));
    }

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
        if (common && *common != fit->place[k]) alike = false;
        common = fit->place[k];
    }
    if (alike && common && *common != 0 && v.judged == shownCount) {
        v.named = {true, true, true};
        // All turned round: the power signs tell it.
        v.allReversed = std::abs(*common) == 3;
        if (v.allReversed) return v;
        Finding f = bare(FindingKind::clampsRotated, {1, 2, 3});
        f.likely = likely;
        f.reversed = std::abs(*common) == 1;
        f.conductor =
            conductorAt(unity, fit->loadAngle, *in.ampAngles[0] + (f.reversed ? 180.0 : 0.0));
        v.findings.push_back(made(f));
        return v;
    }
    for (int k = 0; k < 3; ++k) {
        if (!lag[k] || fit->place[k] == 0) continue;
        v.named[k] = true;
        const int place = fit->place[k];
        Finding f = bare(FindingKind::clampOnConductor, {k + 1});
        f.likely = likely;
        if (std::abs(place) == 3) {
            f.kind = FindingKind::clampReversed;
            f.reversed = true;
        } else {
            f.kind = FindingKind::clampOnConductor;
            f.reversed = std::abs(place) == 1;
            f.conductor =
                conductorAt(unity, fit->loadAngle, *in.ampAngles[k] + (f.reversed ? 180.0 : 0.0));
        }
        v.findings.push_back(made(f));
    }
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
    if (shown > 0 && negative == shown && (!clampSaid || clamps.allReversed)) {
        std::vector<int> phases;
        for (int k = 0; k < 3; ++k)
            if (in.shown[k]) phases.push_back(k + 1);
        Finding f = bare(FindingKind::powerNegative, phases);
        f.reversed = true;
        found.push_back(made(f));
        return found;
    }
    for (int k = 0; k < 3; ++k)
        if (in.shown[k] && !clamps.named[k] && in.power[k].value_or(0) < 0)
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
    }
    return "";
}

QStringList WiringCheck::texts() const {
    QStringList out;
    for (const Finding& f : findings) out << f.text;
    return out;
}

QString wiringAssumption(int wiring) {
    if (wiring == wiring3L)
        return QStringLiteral(
            "The three-wire check assumes a balanced load between the lines and one load angle "
            "within 45\u00B0; with unbalanced line currents its clamp findings say \"likely\".");
    return QStringLiteral(
        "The clamp check judges the currents against one common load angle within 45\u00B0 "
        "(power factor above 0.71).");
}

WiringCheck checkWiring(const NumericReply& reply, const WiringExpectation& expect) {
    WiringCheck check;
    const auto voltage = unbalance(reply, kVoltage, kVoltagePhasor, true);
    const auto current = unbalance(reply, kCurrent, kCurrentPhasor, false);
    check.voltageU2 = voltage.u2;
    check.voltageU0 = voltage.u0;
    check.currentU2 = current.u2;
    check.currentU0 = current.u0;

    const Inputs in = inputs(reply);
    check.findings = voltageFindings(reply, in);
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
