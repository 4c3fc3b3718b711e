#include "meas/WiringCheck.h"

#include <array>
#include <cmath>
#include <numbers>

using namespace MeasFrame;

namespace {

// A voltage below this share of the largest one is taken as not connected; a current below
// it is too small for its angle to say where its clamp sits.
constexpr double kMissingShare = 0.10;
// In the three-wire wiring the voltages are line to line: at unity power factor and positive
// sequence Ia lags Uab by 30 degrees and Ic leads Ucb by 30 degrees.
constexpr double kLineToPhaseDeg = 30.0;
// Clamp places lie 60 degrees apart; a load angle within half of that keeps each in its class.
constexpr double kClassStepDeg = 60.0;

constexpr Reading kVoltage[3] = {rdU1, rdU2, rdU3};
constexpr Reading kCurrent[3] = {rdI1, rdI2, rdI3};
constexpr Reading kVoltagePhasor[3] = {rdPhasorU1, rdPhasorU2, rdPhasorU3};
constexpr Reading kCurrentPhasor[3] = {rdPhasorI1, rdPhasorI2, rdPhasorI3};
constexpr Reading kActivePower[3] = {rdP1, rdP2, rdP3};

// Texts of the findings; %1 and %2 are phase numbers or sequence words.
constexpr const char* kVoltageMissing =
    "U%1 is missing (below 10 % of the largest voltage): check its lead and fuse.";
constexpr const char* kVoltageInverse =
    "The voltage sequence is inverse: swap two voltage leads (the clamps are checked once it "
    "is positive).";
constexpr const char* kCurrentSequenceUnlike =
    "The current sequence is %1 but the voltage sequence is %2: two current clamps are swapped.";
constexpr const char* kClampReversed =
    "Clamp I%1 may face the wrong way, or phase %1 feeds power back.";
constexpr const char* kClampOnOtherPhase = "Clamp I%1 sits on the conductor of phase %2.";
constexpr const char* kClampOnOtherPhaseReversed =
    "Clamp I%1 sits on the conductor of phase %2 and faces the wrong way.";
constexpr const char* kClampOnSomeOtherPhase = "Clamp I%1 sits on another phase's conductor.";
constexpr const char* kPowerNegative =
    "P%1 is negative while the other phases' active power is positive: phase %1 feeds power "
    "back, or clamp I%1 faces the wrong way.";

using Phases = std::array<bool, 3>;

// Which phases the wiring measures: U2 and I2 are not measured in the three-wire one.
Phases shownPhases(const NumericReply& reply) {
    Phases shown{};
    for (int k = 0; k < 3; ++k) shown[k] = measuresPhase(reply.wiring, k);
    return shown;
}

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

std::optional<double> unbalance(const NumericReply& reply, const Reading (&readings)[3],
                                const Phases& shown) {
    double sum = 0;
    int n = 0;
    std::array<double, 3> v{};
    for (int k = 0; k < 3; ++k) {
        if (!shown[k]) continue;
        const auto x = number(reply, readings[k]);
        if (!x) return std::nullopt;
        v[n++] = *x;
        sum += *x;
    }
    if (n == 0) return std::nullopt;
    const double mean = sum / n;
    if (!(mean > 0)) return std::nullopt;
    double deviation = 0;
    for (int i = 0; i < n; ++i) deviation = std::max(deviation, std::fabs(v[i] - mean));
    return 100.0 * deviation / mean;
}

// Shown quantities below kMissingShare of the largest; an absent ("OL") value counts as large.
Phases belowShare(const NumericReply& reply, const Reading (&readings)[3], const Phases& shown) {
    double largest = 0;
    for (int k = 0; k < 3; ++k)
        if (shown[k]) largest = std::max(largest, number(reply, readings[k]).value_or(0));
    Phases low{};
    for (int k = 0; k < 3; ++k) {
        const auto x = number(reply, readings[k]);
        low[k] = shown[k] && largest > 0 && x && *x < kMissingShare * largest;
    }
    return low;
}

// Where each phase's own current sits at unity power factor, from the voltage phasors.
std::array<std::optional<double>, 3> unityCurrentAngles(const NumericReply& reply,
                                                        const Phases& voltageThere) {
    std::array<std::optional<double>, 3> at{};
    for (int k = 0; k < 3; ++k)
        if (voltageThere[k]) at[k] = number(reply, kVoltagePhasor[k]);
    if (reply.wiring != wiring3L) return at;
    // U1 is Uab and U3 is Ucb: Ia sits 30 degrees behind Uab, Ic 30 degrees ahead of Ucb, and
    // Ib opposite their sum.
    if (at[0]) *at[0] -= kLineToPhaseDeg;
    if (at[2]) *at[2] += kLineToPhaseDeg;
    if (at[0] && at[2]) {
        const double rad = std::numbers::pi / 180.0;
        const double x = std::cos(*at[0] * rad) + std::cos(*at[2] * rad);
        const double y = std::sin(*at[0] * rad) + std::sin(*at[2] * rad);
        at[1] = std::atan2(-y, -x) / rad;
    }
    return at;
}

// The phase whose unity-power-factor current lies within half a class of `deg`.
std::optional<int> phaseAt(const std::array<std::optional<double>, 3>& at, double deg, int except) {
    for (int j = 0; j < 3; ++j)
        if (j != except && at[j] && std::fabs(normalized(*at[j] - deg)) <= kClassStepDeg / 2)
            return j;
    return std::nullopt;
}

QString arg(const char* text, int phase) {
    return QString::fromUtf8(text).arg(phase + 1);
}

QString arg(const char* text, int phase, int other) {
    return QString::fromUtf8(text).arg(phase + 1).arg(other + 1);
}

QString sequenceWord(PhaseSequenceCode code) {
    return code == seqPositive ? QStringLiteral("positive") : QStringLiteral("inverse");
}

}  // namespace

WiringCheck checkWiring(const NumericReply& reply) {
    WiringCheck check;
    QStringList& findings = check.findings;
    const Phases shown = shownPhases(reply);
    check.voltageUnbalance = unbalance(reply, kVoltage, shown);
    check.currentUnbalance = unbalance(reply, kCurrent, shown);

    const Phases missing = belowShare(reply, kVoltage, shown);
    for (int k = 0; k < 3; ++k)
        if (missing[k]) findings << arg(kVoltageMissing, k);

    if (reply.voltageSequence == seqInverse) findings << kVoltageInverse;
    // A voltage swap alone also makes the sequences differ; the message above covers it.
    if (reply.voltageSequence == seqPositive && reply.currentSequence == seqInverse)
        findings << QString::fromUtf8(kCurrentSequenceUnlike)
                        .arg(sequenceWord(seqInverse), sequenceWord(seqPositive));

    // Clamps and power signs are judged against the voltages, so only once those are in order;
    // the three-wire angles above hold for the positive sequence only.
    const bool voltagesInOrder = reply.wiring == wiring3L ? reply.voltageSequence == seqPositive
                                                          : reply.voltageSequence != seqInverse;
    if (!voltagesInOrder) return check;

    Phases voltageThere{};
    for (int k = 0; k < 3; ++k) voltageThere[k] = shown[k] && !missing[k];
    const auto unity = unityCurrentAngles(reply, voltageThere);
    const Phases smallCurrent = belowShare(reply, kCurrent, shown);
    Phases clampNamed{};
    for (int k = 0; k < 3; ++k) {
        const auto current = number(reply, kCurrent[k]);
        const auto angle = number(reply, kCurrentPhasor[k]);
        if (!shown[k] || !unity[k] || !current || !(*current > 0) || smallCurrent[k] || !angle)
            continue;
        // How far the current lags the place of its own phase's current, in clamp places.
        const int place =
            static_cast<int>(std::lround(normalized(*unity[k] - *angle) / kClassStepDeg));
        if (place == 0) continue;
        clampNamed[k] = true;
        if (std::abs(place) == 3) {
            findings << arg(kClampReversed, k);
        } else {
            const bool reversed = std::abs(place) == 1;
            const auto other = phaseAt(unity, *angle + (reversed ? 180.0 : 0.0), k);
            if (!other)
                findings << arg(kClampOnSomeOtherPhase, k);
            else
                findings << arg(reversed ? kClampOnOtherPhaseReversed : kClampOnOtherPhase, k,
                                *other);
        }
    }

    // A phase that alone takes power back, unless its clamp was named already.
    int positive = 0, negative = 0, compared = 0;
    for (int k = 0; k < 3; ++k) {
        if (!shown[k]) continue;
        ++compared;
        const double p = number(reply, kActivePower[k]).value_or(0);
        positive += p > 0;
        negative += p < 0;
    }
    if (negative > 0 && positive + negative == compared && positive > 0)
        for (int k = 0; k < 3; ++k)
            if (shown[k] && !clampNamed[k] && number(reply, kActivePower[k]).value_or(0) < 0)
                findings << arg(kPowerNegative, k);
    return check;
}
