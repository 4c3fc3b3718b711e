// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A three-phase site and an instrument connected to it, for judging the wiring check. It knows
// nothing of the simulator: its own conductors, leads, clamps and loads, and its own encoding
// of what the instrument would read into a measurement frame.

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <random>

#include "protocol/FrameEncoder.h"
#include "protocol/MeasFrame.h"

namespace SiteModel {

using Complex = std::complex<double>;
constexpr double kRad = 3.14159265358979323846 / 180.0;

// Conductors: the three phases 0, 1, 2 (a, b, c) and the neutral.
constexpr int kNeutral = 3;
constexpr int kOpen = -1;

struct Clamp {
    int conductor = 0;
    bool reversed = false;
};

struct Site {
    MeasFrame::WiringCode wiring = MeasFrame::wiring3L1N;
    double loadAngleDeg = 0;               // current lagging its phase voltage, positive
    std::array<double, 3> share{1, 1, 1};  // phase currents as a share of the balanced one
    std::array<double, 3> angleOffset{};   // each phase's own load angle beyond loadAngleDeg
    // Three-wire: a load between phases `lineToLinePair` and the next, as a share of the
    // balanced current, beside the balanced one.
    double lineToLine = 0;
    int lineToLinePair = 0;
    // Where each voltage terminal sits: L1, L2, L3, N (three-wire uses L1, L2, L3).
    std::array<int, 4> leads{0, 1, 2, kNeutral};
    std::array<Clamp, 3> clamps{{{0, false}, {1, false}, {2, false}}};
};

// Potentials of the conductors: a positive-sequence 230 V system.
inline std::array<Complex, 4> potentials() {
    return {std::polar(230.0, 0.0), std::polar(230.0, -120.0 * kRad),
            std::polar(230.0, 120.0 * kRad), Complex{}};
}

// Currents in the conductors, flowing to the load.
inline std::array<Complex, 4> currents(const Site& s) {
    const auto v = potentials();
    constexpr double kAmps = 20.0;
    std::array<Complex, 4> i{};
    for (int k = 0; k < 3; ++k)
        i[k] = s.share[k] * kAmps * std::polar(1.0, -(s.loadAngleDeg + s.angleOffset[k]) * kRad) *
               v[k] / 230.0;
    if (s.lineToLine > 0) {
        const int x = s.lineToLinePair, y = (x + 1) % 3;
        const Complex line = v[x] - v[y];
        const Complex extra =
            s.lineToLine * kAmps * std::polar(1.0, -s.loadAngleDeg * kRad) * line / std::abs(line);
        i[x] += extra;
        i[y] -= extra;
    }
    // Without a neutral, line 2 carries what lines 1 and 3 leave.
    if (s.wiring == MeasFrame::wiring3L) i[1] = -(i[0] + i[2]);
    i[kNeutral] = -(i[0] + i[1] + i[2]);
    return i;
}

struct Measured {
    std::array<Complex, 3> volts, amps;
};

// An open lead picks up a few volts.
inline Complex pickUp(std::mt19937& rng) {
    std::uniform_real_distribution<double> volts(1.0, 4.0), angle(0.0, 360.0);
    return std::polar(volts(rng), angle(rng) * kRad);
}

inline Measured measure(const Site& s, std::mt19937& rng) {
    const auto v = potentials();
    const auto i = currents(s);
    std::array<Complex, 4> terminal;
    std::array<bool, 4> open{};
    for (int t = 0; t < 4; ++t) {
        open[t] = s.leads[t] == kOpen;
        terminal[t] = open[t] ? Complex{} : v[s.leads[t]];
    }
    Measured m;
    if (s.wiring == MeasFrame::wiring3L) {
        // An open common terminal floats halfway between the other two.
        if (open[1]) terminal[1] = (terminal[0] + terminal[2]) / 2.0;
        m.volts[0] = open[0] ? pickUp(rng) : terminal[0] - terminal[1];
        m.volts[1] = 0;
        m.volts[2] = open[2] ? pickUp(rng) : terminal[2] - terminal[1];
    } else {
        for (int k = 0; k < 3; ++k) m.volts[k] = open[k] ? pickUp(rng) : terminal[k] - terminal[3];
    }
    for (int k = 0; k < 3; ++k) {
        const Clamp& c = s.clamps[k];
        m.amps[k] = c.reversed ? -i[c.conductor] : i[c.conductor];
    }
    if (s.wiring == MeasFrame::wiring3L) m.amps[1] = 0;
    // Measurement noise.
    std::uniform_real_distribution<double> gain(0.995, 1.005), turn(-0.5, 0.5);
    for (auto* set : {&m.volts, &m.amps})
        for (Complex& x : *set) x *= gain(rng) * std::polar(1.0, turn(rng) * kRad);
    return m;
}

inline double degrees(Complex x) {
    const double d = std::arg(x) / kRad;
    return d < 0 ? d + 360.0 : d;
}

inline std::uint8_t sequenceOf(const std::array<Complex, 3>& p, bool threeWire) {
    double top = 0;
    for (const Complex& x : p) top = std::max(top, std::abs(x));
    if (threeWire || top == 0) return MeasFrame::seqStatic;
    for (const Complex& x : p)
        if (std::abs(x) < 0.1 * top) return MeasFrame::seqStatic;
    auto lags = [&](double deg) {
        for (int k = 0; k < 3; ++k) {
            const double lag = std::remainder(degrees(p[k]) - degrees(p[(k + 1) % 3]) - deg, 360);
            if (std::fabs(lag) > 30) return false;
        }
        return true;
    };
    return lags(120)   ? MeasFrame::seqPositive
           : lags(240) ? MeasFrame::seqInverse
                       : MeasFrame::seqStatic;
}

// The reply the instrument sends for what it measures, angles referred to U1 when U1 is there.
inline RecBuffer frame(const Site& s, std::mt19937& rng) {
    Measured m = measure(s, rng);
    const bool threeWire = s.wiring == MeasFrame::wiring3L;
    if (std::abs(m.volts[0]) > 10.0) {
        const Complex turn = std::polar(1.0, -std::arg(m.volts[0]));
        for (auto* set : {&m.volts, &m.amps})
            for (Complex& x : *set) x *= turn;
    }
    RecBuffer rec{};
    using namespace MeasFrame;
    auto put32 = [&](int key, int signOffset, double value) {
        putField32(rec, key, static_cast<std::uint32_t>(std::lround(std::fabs(value) * 1e4)), 4,
                   ucNone);
        rec[signOffset] = value < 0 ? 1 : 0;
    };
    double pt = 0, qt = 0;
    for (int k = 0; k < 3; ++k) {
        if (threeWire && k == 1) continue;
        const Complex u = m.volts[k], i = m.amps[k];
        putField16(rec, keyU[k], static_cast<std::uint16_t>(std::lround(std::abs(u) * 10)), 1,
                   ucVolt);
        putField16(rec, keyI[k], static_cast<std::uint16_t>(std::lround(std::abs(i) * 1000)), 3,
                   ucAmp);
        putField16(rec, keyPhasorU[k], std::lround(degrees(u) * 10) % 3600, 1, ucDegree);
        putField16(rec, keyPhasorI[k], std::lround(degrees(i) * 10) % 3600, 1, ucDegree);
        const Complex power = u * std::conj(i) / 1000.0;
        put32(keyP[k], offSignP[k], power.real());
        put32(keyQ[k], offSignQ[k], power.imag());
        pt += power.real();
        qt += power.imag();
    }
    put32(keyPT, offSignPT, pt);
    put32(keyQT, offSignQT, qt);
    rec[offVoltageSequence] = sequenceOf(m.volts, threeWire);
    rec[offCurrentSequence] = sequenceOf(m.amps, threeWire);
    rec[offWiring] = s.wiring;
    return rec;
}

}  // namespace SiteModel
