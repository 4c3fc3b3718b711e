// SPDX-License-Identifier: GPL-3.0-or-later
#include "meas/PhasorDiagram.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "meas/WiringCheck.h"

namespace {

// Currents are drawn shorter than voltages so that both sets stay apart.
constexpr double kCurrentScale = 0.7;

struct Quantity {
    int phase;
    bool voltage;
    Reading magnitude;
    Reading angle;
};

constexpr Quantity kQuantities[] = {
    {0, true, rdU1, rdPhasorU1},  {1, true, rdU2, rdPhasorU2},  {2, true, rdU3, rdPhasorU3},
    {0, false, rdI1, rdPhasorI1}, {1, false, rdI2, rdPhasorI2}, {2, false, rdI3, rdPhasorI3},
};

}  // namespace

std::vector<PhasorArrow> phasorArrows(const NumericReply& reply) {
    auto measured = [&](const Quantity& q) { return measuredIn(q.magnitude, reply.wiring); };
    double largest[2] = {0, 0};  // currents, voltages
    for (const Quantity& q : kQuantities)
        if (reply[q.magnitude] && measured(q))
            largest[q.voltage] = std::max(largest[q.voltage], reply[q.magnitude]->toDouble());

    std::vector<PhasorArrow> arrows;
    for (const Quantity& q : kQuantities) {
        if (!measured(q)) continue;
        if (!reply[q.magnitude] || !reply[q.angle] || !(largest[q.voltage] > 0)) continue;
        const double scale = q.voltage ? 1.0 : kCurrentScale;
        const double share = reply[q.magnitude]->toDouble() / largest[q.voltage];
        PhasorArrow arrow{readingName(q.magnitude, reply.wiring), q.phase, q.voltage,
                          reply[q.angle]->toDouble(), scale * share};
        arrow.missing = q.voltage && share < kMissingVoltageShare;
        arrow.reading = QStringLiteral("%1  %2 %3  %4\u00B0")
                            .arg(arrow.label, reply[q.magnitude]->toString(),
                                 q.voltage ? QStringLiteral("V") : QStringLiteral("A"),
                                 reply[q.angle]->toString());
        arrows.push_back(arrow);
    }
    return arrows;
}

namespace {

using Complex = std::complex<double>;

constexpr double kRad = std::numbers::pi / 180.0;

Complex vectorOf(const PhasorArrow& a) {
    return std::polar(a.length, a.angleDeg * kRad);
}

// `like` drawn as `z`: no longer than the diagram's radius.
PhasorArrow movedTo(const PhasorArrow& like, Complex z) {
    PhasorArrow moved = like;
    moved.angleDeg = std::remainder(std::arg(z) / kRad, 360.0);
    moved.length = std::min(std::abs(z), 1.0);
    moved.missing = false;
    moved.reading.clear();
    return moved;
}

class Marker {
  public:
    explicit Marker(const NumericReply& reply)
        : wiring_(reply.wiring), arrows_(phasorArrows(reply)) {}

    const PhasorArrow* arrow(bool voltage, int phase) const {
        const auto it = std::ranges::find_if(arrows_, [&](const PhasorArrow& a) {
            return a.voltage == voltage && a.phase == phase;
        });
        return it == arrows_.end() ? nullptr : &*it;
    }

    void name(bool voltage, int phase) {
        if (const PhasorArrow* a = arrow(voltage, phase);
            a && std::ranges::find(marks.named, a->label) == marks.named.end())
            marks.named.push_back(a->label);
    }
    void nameAll(bool voltage) {
        for (int k = 0; k < 3; ++k) name(voltage, k);
    }
    void expect(bool voltage, int phase, Complex z) {
        if (const PhasorArrow* a = arrow(voltage, phase)) marks.expected.push_back(movedTo(*a, z));
    }
    void expectTurned(bool voltage, int phase, double deg) {
        if (const PhasorArrow* a = arrow(voltage, phase))
            expect(voltage, phase, vectorOf(*a) * std::polar(1.0, deg * kRad));
    }

    // How far phase `to`'s voltage leads phase `from`'s in a correct wiring: four-wire each
    // phase lags the one before by 120 degrees, three-wire Ucb leads Uab by 60.
    double sequenceStep(int from, int to) const {
        return (wiring_ == MeasFrame::wiring3L ? 30.0 : -120.0) * (to - from);
    }

    // A voltage the finding does not name, to place the named ones from.
    const PhasorArrow* reference(const std::vector<int>& named) const {
        for (const PhasorArrow& a : arrows_)
            if (a.voltage && !a.missing && std::ranges::find(named, a.phase + 1) == named.end())
                return &a;
        return nullptr;
    }
    void placeFrom(const PhasorArrow& ref, int phase) {
        expect(true, phase,
               std::polar(ref.length, (ref.angleDeg + sequenceStep(ref.phase, phase)) * kRad));
    }

    // Each phase's voltage angle, a missing one put where the sequence has it.
    std::array<double, 3> unity() const {
        std::array<double, 3> angles{};
        const PhasorArrow* ref = reference({});
        for (int k = 0; k < 3; ++k) {
            const PhasorArrow* a = arrow(true, k);
            angles[k] = a && !a->missing ? a->angleDeg
                        : ref            ? ref->angleDeg + sequenceStep(ref->phase, k)
                                         : 0.0;
        }
        return unityAngles(wiring_, angles);
    }

    // Clamp `phase` as read on the conductor of `conductor`, back on its own.
    void clampBack(int phase, int conductor, bool reversed) {
        const auto u = unity();
        expectTurned(false, phase, u[phase] - u[conductor] + (reversed ? 180.0 : 0.0));
    }

    void mark(const Finding& f);

    FindingMarks marks;

  private:
    int wiring_;
    std::vector<PhasorArrow> arrows_;
};

void Marker::mark(const Finding& f) {
    const bool threeWire = wiring_ == MeasFrame::wiring3L;
    switch (f.kind) {
        case FindingKind::noVoltage:
            nameAll(true);
            return;
        case FindingKind::voltageMissing:
        case FindingKind::voltageDoubled: {
            for (int p : f.phases) name(true, p - 1);
            // Where every voltage is named, the first stays as the others are placed from it.
            const PhasorArrow* ref = reference(f.phases);
            if (!ref && f.kind == FindingKind::voltageDoubled)
                ref = arrow(true, f.phases.front() - 1);
            if (!ref) return;
            for (int p : f.phases)
                if (p - 1 != ref->phase) placeFrom(*ref, p - 1);
            return;
        }
        case FindingKind::voltageOnNeutral:
            // The phase's voltage read from the neutral: turned round.
            for (int p : f.phases) {
                name(true, p - 1);
                expectTurned(true, p - 1, 180.0);
            }
            return;
        case FindingKind::commonLeadOpen: {
            // Uab and Ucb each read half of Uac; right, Uab leads Uac by 60 and Ucb by 120.
            const PhasorArrow *ab = arrow(true, 0), *cb = arrow(true, 2);
            nameAll(true);
            if (!ab || !cb) return;
            const Complex ac = vectorOf(*ab) - vectorOf(*cb);
            expect(true, 0, ac * std::polar(1.0, 60.0 * kRad));
            expect(true, 2, ac * std::polar(1.0, 120.0 * kRad));
            return;
        }
        case FindingKind::voltageSequenceInverse: {
            // The leads of phases 2 and 3 swapped back: four-wire U2 and U3 change places;
            // three-wire Uab becomes Uab - Ucb and Ucb turns round.
            const PhasorArrow *first = arrow(true, threeWire ? 0 : 1), *third = arrow(true, 2);
            if (!first || !third) return;
            name(true, first->phase);
            name(true, 2);
            const Complex a = vectorOf(*first), c = vectorOf(*third);
            expect(true, first->phase, threeWire ? a - c : c);
            expect(true, 2, threeWire ? -c : a);
            return;
        }
        case FindingKind::clampReversed:
            for (int p : f.phases) {
                name(false, p - 1);
                expectTurned(false, p - 1, 180.0);
            }
            return;
        case FindingKind::clampOnConductor:
            for (int p : f.phases) {
                name(false, p - 1);
                clampBack(p - 1, f.conductor.value_or(p) - 1, f.reversed);
            }
            return;
        case FindingKind::clampsRotated: {
            // I1 sits on the conductor named, each other clamp as many places round.
            const int shift = f.conductor.value_or(1) - 1;
            for (int p : f.phases) {
                name(false, p - 1);
                clampBack(p - 1, (p - 1 + shift) % 3, f.reversed);
            }
            return;
        }
        case FindingKind::powerNegative:
            if (f.total) {
                nameAll(false);
                return;
            }
            for (int p : f.phases) {
                name(false, p - 1);
                expectTurned(false, p - 1, 180.0);
            }
            return;
        case FindingKind::currentTooSmall:
        case FindingKind::currentReadsOl:
            for (int p : f.phases) name(false, p - 1);
            return;
        case FindingKind::voltageReadsOl:
            for (int p : f.phases) name(true, p - 1);
            return;
        case FindingKind::clampsAmbiguous: {
            // Every placement's clamps are named; the likely one's places are drawn, where the
            // evidence makes one likely.
            for (std::size_t i = 0; i < f.candidates.size(); ++i) {
                Marker other = *this;
                other.marks = {};
                for (const Finding& g : f.candidates[i].findings) other.mark(g);
                for (const QString& label : other.marks.named)
                    if (std::ranges::find(marks.named, label) == marks.named.end())
                        marks.named.push_back(label);
                if (i == 0 && f.ranked)
                    for (const PhasorArrow& a : other.marks.expected) marks.expected.push_back(a);
            }
            return;
        }
        case FindingKind::loadAngle:
        case FindingKind::clampsSwapped:
        case FindingKind::clampsUndecided:
            nameAll(false);
            return;
    }
}

}  // namespace

FindingMarks findingMarks(const Finding& finding, const NumericReply& reply) {
    Marker marker(reply);
    marker.mark(finding);
    return marker.marks;
}
