// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstrumentModel.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "protocol/FrameEncoder.h"
#include "protocol/RequestFrame.h"
#include "protocol/Unit_CRC16.h"

namespace Sim {

using namespace MeasFrame;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Separate streams so live readings never shift the stored records.
enum Stream : std::uint64_t { streamRecord = 1, streamLiveBase = 2, streamLiveTick = 3 };

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

// splitmix64: tiny, and the same sequence on every platform.
class Rng {
  public:
    Rng(std::uint64_t seed, std::uint64_t stream, std::uint64_t index = 0)
        : state_(mix(seed ^ mix(stream * 0x9E3779B97F4A7C15ull + mix(index + 1)))) {}

    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        return mix(state_);
    }
    double uniform(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1p-53;
    }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

  private:
    std::uint64_t state_;
};

double normDeg(double deg) {
    double d = std::fmod(deg, 360.0);
    return d < 0 ? d + 360.0 : d;
}

std::uint64_t scaled(double magnitude, int decimals, std::uint64_t max) {
    const double v = std::round(std::fabs(magnitude) * std::pow(10.0, decimals));
    if (!(v < static_cast<double>(max))) return max;  // also catches NaN
    return static_cast<std::uint64_t>(v);
}

void putAngle(Frame& f, int key, double deg) {
    putField16(f, key, scaled(normDeg(deg), 1, 65535) % 3600, 1, ucDegree);
}

// kW, kvar, kVA with four decimals; the sign goes to its flag byte, and a value
// that rounds to zero is never flagged negative.
void putPower(Frame& f, int key, int signOffset, double kilo) {
    const std::uint64_t v = scaled(kilo, 4, 0xFFFFFFFFu);
    putField32(f, key, v, 4, ucNone);
    if (signOffset >= 0) f[signOffset] = (kilo < 0 && v > 0) ? 1 : 0;
}

// IEC convention: the power factor takes the sign of the active power.
void putPowerFactor(Frame& f, int key, double pf, bool negative) {
    putField16(f, key, scaled(std::min(std::fabs(pf), 1.0), 3, 1000), 3,
               negative ? ucNegative : ucNone);
}

std::array<double, 3> voltPhasors(std::uint8_t sequence) {
    // Positive sequence: U2 lags U1 by 120 degrees, U3 by 240.
    if (sequence == seqInverse) return {0.0, 120.0, 240.0};
    return {0.0, 240.0, 120.0};
}

using Phasor = std::complex<double>;

// What the instrument's terminals see on a site wired as `miswire` says.
struct Terminals {
    std::array<Phasor, 3> volts, amps;
    std::array<bool, 3> voltageLead{true, true, true};  // false: the lead is not connected
    Phasor neutral;                                     // where the instrument's N terminal sits
};

Terminals miswired(const std::array<Phasor, 3>& volts, const std::array<Phasor, 3>& amps,
                   Miswire miswire) {
    Terminals t;
    t.volts = volts;
    t.amps = amps;
    switch (miswire) {
        case Miswire::none:
            break;
        case Miswire::reversedI2:
            t.amps[1] = -amps[1];
            break;
        case Miswire::swappedU2U3:
            std::swap(t.volts[1], t.volts[2]);
            break;
        case Miswire::missingU3:
            t.volts[2] = 0;
            t.voltageLead[2] = false;
            break;
        case Miswire::i1OnL2:
            t.amps[0] = amps[1];
            break;
        case Miswire::u3OnL2:
            t.volts[2] = volts[1];
            break;
        case Miswire::swappedU1N:
            t.volts[0] = 0;
            t.neutral = volts[0];
            break;
        case Miswire::openU2:
            t.volts[1] = 0;
            t.voltageLead[1] = false;
            break;
        case Miswire::clampsRotated:
            t.amps = {amps[1], amps[2], amps[0]};
            break;
        case Miswire::clampsReversed:
            for (Phasor& a : t.amps) a = -a;
            break;
    }
    return t;
}

double degrees(Phasor p) {
    return normDeg(std::arg(p) * 180.0 / kPi);
}

// The instrument calls a sequence positive when each phase lags the one before by about
// 120 degrees, inverse when by about 240, and static when a phase is missing or the angles
// fit neither.
std::uint8_t sequenceOf(const std::array<Phasor, 3>& p) {
    const double largest = std::max({std::abs(p[0]), std::abs(p[1]), std::abs(p[2])});
    for (const Phasor& x : p)
        if (!(std::abs(x) >= 0.1 * largest) || largest == 0) return seqStatic;
    auto lagsBy = [&](double deg) {
        for (int k = 0; k < 3; ++k) {
            const double lag = normDeg(degrees(p[k]) - degrees(p[(k + 1) % 3]));
            if (std::fabs(lag - deg) > 30.0) return false;
        }
        return true;
    };
    if (lagsBy(120.0)) return seqPositive;
    if (lagsBy(240.0)) return seqInverse;
    return seqStatic;
}

// The readings of the terminals in the wiring asked for. Three-wire: U1 is Uab and U3 is Ucb
// (two wattmeters), U2 and I2 are not measured.
Readings measured(const Terminals& t, WiringCode wiring) {
    Readings r;
    r.wiring = wiring;
    r.voltageSequence = sequenceOf(t.volts);
    r.currentSequence = sequenceOf(t.amps);
    std::array<Phasor, 3> volts = t.volts, amps = t.amps;
    if (wiring == wiring3L) {
        r.lineToLine = true;
        // Without a neutral the instrument knows Ib only as what Ia and Ic leave.
        r.currentSequence = sequenceOf({t.amps[0], -(t.amps[0] + t.amps[2]), t.amps[2]});
        // An open common lead leaves its terminal halfway between the other two.
        const Phasor common = t.voltageLead[1] ? t.volts[1] : (t.volts[0] + t.volts[2]) / 2.0;
        volts = {t.voltageLead[0] ? t.volts[0] - common : 0, 0,
                 t.voltageLead[2] ? t.volts[2] - common : 0};
        amps[1] = 0;
    } else {
        for (int k = 0; k < 3; ++k)
            if (t.voltageLead[k]) volts[k] -= t.neutral;
    }
    for (int k = 0; k < 3; ++k) {
        r.volts[k] = std::abs(volts[k]);
        r.voltPhasor[k] = degrees(volts[k]);
        r.amps[k] = std::abs(amps[k]);
        r.ampPhasor[k] = degrees(amps[k]);
    }
    return r;
}
}  // namespace

Frame encodeMeasFrame(const Readings& r, std::uint8_t address) {
    Frame f = measFrameHead(address);

    const std::uint8_t vd = std::min<std::uint8_t>(r.voltDecimals, 2);
    double pt = 0, qt = 0, st = 0;
    std::complex<double> neutral;
    for (int k = 0; k < 3; ++k) {
        putField16(f, keyU[k], scaled(r.volts[k], vd, 65535), vd, ucVolt);
        if (r.smallCurrentsInMilliAmps && r.amps[k] < 1.0)
            putField16(f, keyI[k], scaled(r.amps[k] * 1000.0, 0, 65535), 0, ucMilliAmp);
        else
            putField16(f, keyI[k], scaled(r.amps[k], 3, 65535), 3, ucAmp);

        const double phi = r.voltPhasor[k] - r.ampPhasor[k];
        const double s = r.volts[k] * r.amps[k] / 1000.0;
        const double p = s * std::cos(phi * kPi / 180.0);
        const double q = s * std::sin(phi * kPi / 180.0);
        putAngle(f, keyAngleUI[k], phi);
        putPower(f, keyP[k], offSignP[k], p);
        putPower(f, keyQ[k], offSignQ[k], q);
        putPower(f, keyS[k], -1, s);
        putPowerFactor(f, keyPF[k], std::cos(phi * kPi / 180.0), p < 0);
        pt += p;
        qt += q;
        st += s;

        putAngle(f, keyPhasorU[k], r.voltPhasor[k]);
        putAngle(f, keyPhasorI[k], r.ampPhasor[k]);
        putAngle(f, keyAngleUU[k], r.voltPhasor[k] - r.voltPhasor[(k + 1) % 3]);
        putAngle(f, keyAngleII[k], r.ampPhasor[k] - r.ampPhasor[(k + 1) % 3]);
        neutral += std::polar(r.amps[k], r.ampPhasor[k] * kPi / 180.0);
    }
    if (r.lineToLine) {
        // The angle fields the three-wire panel shows carry the pairs it names there.
        putAngle(f, keyAngleU1U2, r.voltPhasor[0] - r.voltPhasor[2]);  // UabUcb
        putAngle(f, keyAngleI1I2, r.ampPhasor[0] - r.ampPhasor[2]);    // IaIc
        putAngle(f, keyAngleU3U1, r.voltPhasor[2] - r.ampPhasor[0]);   // UcbIa
        putAngle(f, keyAngleI2I3, r.voltPhasor[0] - r.ampPhasor[2]);   // UabIc
    }
    putField16(f, keyFreq, scaled(r.hertz, 2, 65535), 2, ucHertz);
    // A three-wire system has no neutral conductor.
    putField16(f, keyIn, r.wiring == wiring3L ? 0 : scaled(std::abs(neutral), 3, 65535), 3, ucAmp);
    f[offVoltageSequence] = r.voltageSequence;
    f[offCurrentSequence] = r.currentSequence;
    f[offWiring] = r.wiring;
    putPower(f, keyPT, offSignPT, pt);
    putPower(f, keyQT, offSignQT, qt);
    putPower(f, keyST, -1, st);
    putPowerFactor(f, keyPFT, st > 0 ? pt / st : 1.0, pt < 0);
    sealFrame(f);
    return f;
}

const char* const kMiswireNames =
    "reversed-I2, swapped-U2-U3, missing-U3, I1-on-L2, U3-on-L2, swapped-U1-N, open-U2, "
    "clamps-rotated, clamps-reversed";

std::optional<Miswire> miswireNamed(const std::string& name) {
    if (name == "reversed-I2") return Miswire::reversedI2;
    if (name == "swapped-U2-U3") return Miswire::swappedU2U3;
    if (name == "missing-U3") return Miswire::missingU3;
    if (name == "I1-on-L2") return Miswire::i1OnL2;
    if (name == "U3-on-L2") return Miswire::u3OnL2;
    if (name == "swapped-U1-N") return Miswire::swappedU1N;
    if (name == "open-U2") return Miswire::openU2;
    if (name == "clamps-rotated") return Miswire::clampsRotated;
    if (name == "clamps-reversed") return Miswire::clampsReversed;
    return std::nullopt;
}

const char* const kLoadNames = "mixed, balanced, unbalanced, line-to-line";

std::optional<Load> loadNamed(const std::string& name) {
    if (name == "mixed") return Load::mixed;
    if (name == "balanced") return Load::balanced;
    if (name == "unbalanced") return Load::unbalanced;
    if (name == "line-to-line") return Load::lineToLine;
    return std::nullopt;
}

InstrumentModel::InstrumentModel(ModelOptions options) : options_(options) {}

Frame InstrumentModel::countFrame(std::uint16_t word) const {
    return wordFrame(word, options_.replyAddress);
}

std::optional<Frame> InstrumentModel::answer(const std::uint8_t* request, std::size_t length,
                                             double nowSeconds) const {
    if (request == nullptr || length != 8) return std::nullopt;
    if (request[0] != 1 || request[1] != kFunReadHolding) return std::nullopt;
    if (!CrcCheck(request, 6, request[6], request[7])) return std::nullopt;
    const int reg = request[2] * 256 + request[3];
    const std::uint16_t word = static_cast<std::uint16_t>(request[4] * 256 + request[5]);
    switch (reg) {
        case regHandshake:
            if (word != HandshakeWord) return std::nullopt;
            return countFrame(word);
        case regRecordCount:
            return countFrame(options_.recordCount);
        case regRecord:
            if (word < 1 || word > options_.recordCount) return std::nullopt;
            return recordFrame(word);
        case regLive3L1N:
            return liveFrame(wiring3L1N, nowSeconds);
        case regLive3L:
            return liveFrame(wiring3L, nowSeconds);
        default:
            return std::nullopt;
    }
}

Readings InstrumentModel::recordReadings(std::uint16_t recordNo) const {
    if (recordNo >= options_.equalFrom && recordNo <= options_.equalTo)
        recordNo = options_.equalFrom;
    Rng rng(options_.seed, streamRecord, recordNo);
    Readings r;
    r.wiring = rng.chance(0.5) ? wiring3L1N : wiring3L;
    const double seq = rng.uniform(0.0, 1.0);
    r.voltageSequence = seq < 0.85 ? seqPositive : seq < 0.95 ? seqInverse : seqStatic;
    r.currentSequence = r.voltageSequence;
    // A current transformer pair swapped on site.
    const bool swappedCurrents = r.voltageSequence == seqPositive && rng.chance(0.05);
    if (swappedCurrents) r.currentSequence = seqInverse;
    const double dec = rng.uniform(0.0, 1.0);
    r.voltDecimals = dec < 0.7 ? 1 : dec < 0.9 ? 2 : 0;
    r.hertz = rng.uniform(49.85, 50.15);

    // Mostly a few amps, sometimes a near-idle load that reads in mA.
    const double load = rng.chance(0.15) ? rng.uniform(0.05, 0.9) : rng.uniform(1.0, 25.0);
    const double lag = rng.uniform(5.0, 40.0);
    const bool generating = rng.chance(0.1);
    const int reversedPhase = rng.chance(0.1) ? rng.below(3) : -1;

    const auto nominal = voltPhasors(r.voltageSequence);
    for (int k = 0; k < 3; ++k) {
        r.volts[k] = 230.0 + rng.uniform(-8.0, 8.0);
        r.amps[k] = load * rng.uniform(0.8, 1.2);
        double phi = rng.chance(0.15) ? -rng.uniform(5.0, 30.0) : lag + rng.uniform(-5.0, 5.0);
        if (generating) phi += 180.0;
        if (k == reversedPhase) phi += 180.0;
        r.voltPhasor[k] = normDeg(nominal[k] + rng.uniform(-1.0, 1.0));
        r.ampPhasor[k] = normDeg(r.voltPhasor[k] - phi);
    }
    if (swappedCurrents) std::swap(r.ampPhasor[1], r.ampPhasor[2]);
    if (r.voltageSequence == seqStatic) {
        // A lost phase: no rotating field to tell the sequence by.
        r.volts[2] = rng.uniform(0.0, 3.0);
        r.amps[2] = 0.0;
    }
    if (recordNo == options_.ffRecord) {
        // 230.3 V is 0x08FF and 65.535 A is 0xFFFF: bytes a telnet link must escape.
        r.voltDecimals = 1;
        r.volts.fill(230.3);
        r.amps.fill(65.535);
    }
    return r;
}

Frame InstrumentModel::recordFrame(std::uint16_t recordNo) const {
    return encodeMeasFrame(recordReadings(recordNo), options_.replyAddress);
}

Readings InstrumentModel::liveReadings(WiringCode wiring, double nowSeconds) const {
    const auto second = static_cast<std::uint64_t>(std::max(0.0, std::floor(nowSeconds)));
    Rng site(options_.seed, streamLiveBase);
    Rng tick(options_.seed, streamLiveTick, second);
    const double t = static_cast<double>(second);
    // A slow swing of the load and the grid frequency, with a little noise on top.
    const double load = site.uniform(4.0, 12.0) * (1.0 + 0.25 * std::sin(2.0 * kPi * t / 90.0));
    // Load angles stay within 30 degrees unless asked for, where a wiring check can tell the
    // clamps apart. Drawn either way, so the rest of the site stays the same.
    const double drawnLag = site.uniform(10.0, 25.0);
    const double lag = options_.loadAngleDeg.value_or(drawnLag);
    const bool mixed = options_.load == Load::mixed;
    constexpr double kUnbalancedShare[3] = {1.0, 0.6, 0.8};
    const double hertz = 50.0 + 0.05 * std::sin(2.0 * kPi * t / 37.0) + tick.uniform(-0.01, 0.01);

    // The site: phase-to-neutral voltages and line currents.
    const auto nominal = voltPhasors(seqPositive);
    std::array<Phasor, 3> volts, amps;
    for (int k = 0; k < 3; ++k) {
        const double u = 230.0 + site.uniform(-3.0, 3.0) + tick.uniform(-0.8, 0.8);
        double i = load * site.uniform(0.85, 1.15) * (1.0 + tick.uniform(-0.02, 0.02));
        if (!mixed) i = load * (options_.load == Load::unbalanced ? kUnbalancedShare[k] : 1.0);
        // A mixed site's phase 2 carries a capacitor bank, so its reactive power is negative.
        const double drawnPhi =
            k == 1 ? -site.uniform(10.0, 25.0) : drawnLag + site.uniform(-4.0, 4.0);
        const double phi =
            (mixed && !options_.loadAngleDeg ? drawnPhi : lag) + tick.uniform(-0.5, 0.5);
        const double angle = nominal[k] + tick.uniform(-0.3, 0.3);
        volts[k] = std::polar(u, angle * kPi / 180.0);
        amps[k] = std::polar(i, (angle - phi) * kPi / 180.0);
    }
    if (options_.load == Load::lineToLine) {
        // Between phases 1 and 2, at the same load angle and 60 % of the balanced current.
        const Phasor line = volts[0] - volts[1];
        const Phasor extra = std::polar(0.6 * load, std::arg(line) - lag * kPi / 180.0);
        amps[0] += extra;
        amps[1] -= extra;
    }
    Readings r = measured(miswired(volts, amps, options_.miswire), wiring);
    r.hertz = hertz;
    return r;
}

Frame InstrumentModel::liveFrame(WiringCode wiring, double nowSeconds) const {
    return encodeMeasFrame(liveReadings(wiring, nowSeconds), options_.replyAddress);
}

}  // namespace Sim
