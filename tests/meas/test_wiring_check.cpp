// SPDX-License-Identifier: GPL-3.0-or-later
// The wiring check judged against a model of sites of its own (SiteModel.h): every voltage lead
// and clamp arrangement over load angles and load balance, with the findings each one should
// give; and the unbalance against symmetrical components computed by hand.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "InstrumentModel.h"
#include "MeasTestSupport.h"
#include "SiteModel.h"
#include "meas/WiringCheck.h"

using namespace MeasFrame;
using SiteModel::Clamp;
using SiteModel::kNeutral;
using SiteModel::kOpen;
using SiteModel::Site;

namespace {

// What a finding says, without its words.
using Said = std::tuple<FindingKind, std::vector<int>, std::optional<int>, bool>;

Said said(const Finding& f) {
    return {f.kind, f.phases, f.conductor, f.reversed};
}

std::vector<Said> faultsSaid(const std::vector<Finding>& findings) {
    std::vector<Said> out;
    // The load angle is a note about the load, never a fault.
    for (const Finding& f : findings)
        if (f.kind != FindingKind::loadAngle) out.push_back(said(f));
    std::ranges::sort(out);
    return out;
}

std::vector<Said> faultsSaid(const WiringCheck& check) {
    return faultsSaid(check.findings);
}

// What the check makes of a site: one set of findings, or, when it says that several
// placements of the clamps read alike, each of theirs.
using Outcome = std::set<std::vector<Said>>;

Outcome outcome(const WiringCheck& check) {
    if (check.findings.size() == 1 && check.findings[0].kind == FindingKind::clampsAmbiguous) {
        Outcome out;
        for (const ClampCandidate& c : check.findings[0].candidates)
            out.insert(faultsSaid(c.findings));
        return out;
    }
    return {faultsSaid(check)};
}

bool oddPermutation(const std::array<int, 3>& p) {
    int inversions = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) inversions += p[i] > p[j];
    return inversions % 2 == 1;
}

bool leadsCorrect(const Site& s) {
    return s.leads == std::array<int, 4>{0, 1, 2, kNeutral};
}

// The findings an electrician should get for the site, from its leads and clamps alone.
std::vector<Said> expected(const Site& s) {
    const bool threeWire = s.wiring == wiring3L;
    const std::array<int, 3> leads{s.leads[0], s.leads[1], s.leads[2]};
    std::vector<Said> out;
    if (std::ranges::all_of(leads, [](int c) { return c == kOpen; }))
        return {{FindingKind::noVoltage, {}, {}, false}};
    if (threeWire) {
        if (leads[1] == kOpen) return {{FindingKind::commonLeadOpen, {1, 3}, {}, false}};
        for (int k : {0, 2})
            if (leads[k] == kOpen || leads[k] == leads[1])
                out.push_back({FindingKind::voltageMissing, {k + 1}, {}, false});
        if (!out.empty()) return out;
        if (leads[0] == leads[2]) return {{FindingKind::voltageDoubled, {1, 3}, {}, false}};
    } else {
        for (int k = 0; k < 3; ++k)
            if (leads[k] == kOpen) out.push_back({FindingKind::voltageMissing, {k + 1}, {}, false});
        if (!out.empty()) return out;
        for (int k = 0; k < 3; ++k)
            if (leads[k] == kNeutral) return {{FindingKind::voltageOnNeutral, {k + 1}, {}, false}};
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j)
                if (leads[i] == leads[j])
                    out.push_back({FindingKind::voltageDoubled, {i + 1, j + 1}, {}, false});
        if (!out.empty()) return out;
    }
    if (oddPermutation(leads)) return {{FindingKind::voltageSequenceInverse, {}, {}, false}};

    // The leads are a rotation: a clamp seems to sit on the phase whose lead shares its
    // conductor.
    std::array<int, 3> leadOn{};
    for (int k = 0; k < 3; ++k) leadOn[leads[k]] = k;
    std::vector<int> shown;
    for (int k = 0; k < 3; ++k)
        if (phaseMeasuredIn(k + 1, s.wiring)) shown.push_back(k);
    auto step = [&](int k) { return (leadOn[s.clamps[k].conductor] - k + 3) % 3; };
    const int step0 = step(shown.front());
    const bool reversed0 = s.clamps[shown.front()].reversed;
    const bool alike = std::ranges::all_of(
        shown, [&](int k) { return step(k) == step0 && s.clamps[k].reversed == reversed0; });
    if (alike && (step0 != 0 || reversed0)) {
        if (step0 == 0) {
            std::vector<int> phases;
            for (int k : shown) phases.push_back(k + 1);
            return {{FindingKind::powerNegative, phases, {}, true}};
        }
        std::vector<int> phases;
        for (int k : shown) phases.push_back(k + 1);
        return {{FindingKind::clampsRotated, phases, leadOn[s.clamps[0].conductor] + 1, reversed0}};
    }
    for (int k : shown) {
        const Clamp& c = s.clamps[k];
        if (step(k) == 0 && c.reversed)
            out.push_back({FindingKind::clampReversed, {k + 1}, {}, true});
        else if (step(k) != 0)
            out.push_back(
                {FindingKind::clampOnConductor, {k + 1}, leadOn[c.conductor] + 1, c.reversed});
    }
    std::ranges::sort(out);
    return out;
}

// A finding that would have the electrician move or turn a lead or clamp that is right.
bool misleading(const Site& s, const std::vector<Said>& got) {
    std::array<int, 3> leadOn{0, 1, 2};
    for (const Said& f : got) {
        const auto& [kind, phases, conductor, reversed] = f;
        switch (kind) {
            case FindingKind::noVoltage:
            case FindingKind::voltageMissing:
            case FindingKind::voltageDoubled:
            case FindingKind::voltageOnNeutral:
            case FindingKind::commonLeadOpen:
            case FindingKind::voltageSequenceInverse:
                if (leadsCorrect(s)) return true;
                break;
            case FindingKind::clampReversed:
            case FindingKind::clampOnConductor: {
                if (!leadsCorrect(s)) break;
                const int k = phases.front() - 1;
                if (s.clamps[k].conductor == leadOn[k] && !s.clamps[k].reversed) return true;
                break;
            }
            case FindingKind::clampsRotated:
                if (!leadsCorrect(s)) break;
                for (int k = 0; k < 3; ++k)
                    if (phaseMeasuredIn(k + 1, s.wiring) && s.clamps[k].conductor == k &&
                        !s.clamps[k].reversed)
                        return true;
                break;
            default:
                break;
        }
    }
    return false;
}

std::vector<Site> leadFaults(WiringCode wiring) {
    std::vector<Site> out;
    const Site base{.wiring = wiring};
    auto with = [&](auto change) {
        Site s = base;
        change(s);
        out.push_back(s);
    };
    with([](Site& s) { s.leads = {kOpen, kOpen, kOpen, kNeutral}; });
    for (int k = 0; k < 3; ++k) {
        with([&](Site& s) { s.leads[k] = kOpen; });
        for (int j = 0; j < 3; ++j)
            if (j != k) with([&](Site& s) { s.leads[k] = j; });
        if (wiring == wiring3L1N) with([&](Site& s) { std::swap(s.leads[k], s.leads[3]); });
    }
    std::array<int, 3> p{0, 1, 2};
    while (std::ranges::next_permutation(p).found)
        with([&](Site& s) { std::copy(p.begin(), p.end(), s.leads.begin()); });
    return out;
}

// Every clamp on every conductor either way round.
std::vector<std::array<Clamp, 3>> clampArrangements(WiringCode wiring) {
    std::vector<std::array<Clamp, 3>> out;
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b)
            for (int c = 0; c < 6; ++c) {
                // Three-wire measures no I2: its clamp stays where it is.
                if (wiring == wiring3L && b != 2) continue;
                out.push_back({{{a / 2, a % 2 == 1}, {b / 2, b % 2 == 1}, {c / 2, c % 2 == 1}}});
            }
    return out;
}

// The faults made on site: one clamp on a wrong conductor or turned, two clamps swapped or
// turned, all clamps one place round (turned or not), all turned.
std::vector<Site> clampFaults(WiringCode wiring) {
    const Site base{.wiring = wiring};
    std::vector<int> shown;
    for (int k = 0; k < 3; ++k)
        if (phaseMeasuredIn(k + 1, wiring)) shown.push_back(k);
    std::vector<Site> out;
    for (int k : shown)
        for (int c = 0; c < 6; ++c) {
            Site s = base;
            s.clamps[k] = {c / 2, c % 2 == 1};
            if (c != 2 * k) out.push_back(s);
        }
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            Site s = base;
            std::swap(s.clamps[shown[i]], s.clamps[shown[j]]);
            out.push_back(s);
            s = base;
            s.clamps[shown[i]].reversed = s.clamps[shown[j]].reversed = true;
            out.push_back(s);
        }
    for (int step : {1, 2})
        for (bool reversed : {false, true}) {
            Site s = base;
            for (int k = 0; k < 3; ++k) s.clamps[k] = {(k + step) % 3, reversed};
            out.push_back(s);
        }
    Site s = base;
    for (Clamp& c : s.clamps) c.reversed = true;
    out.push_back(s);
    return out;
}

struct Balance {
    const char* name;
    std::array<double, 3> share;
    double lineToLine;
    int pair;
};

struct Tally {
    int cases = 0, said = 0, exact = 0, named = 0, likely = 0, misleading = 0;
};

// One figure per wiring, load balance, load angle band and kind of site.
struct TallyKey {
    std::string wiring, balance, band, kind;
    auto operator<=>(const TallyKey&) const = default;
};

// The load angles the check looks for the load within; told the power factor, within this of
// its angle, lagging or leading.
constexpr double kCheckedLoadDeg = 45.0;
constexpr double kExpectedWindowDeg = 10.0;

// Whether the check looks for a load at `angle`, told (or not) the power factor at `truth`,
// lagging or leading as it is.
bool looked(double angle, double truth, bool told) {
    return told ? std::fabs(angle - truth) <= kExpectedWindowDeg
                : std::fabs(angle) <= kCheckedLoadDeg;
}

// Sites that read exactly as `s` does: every clamp one conductor on (or back) and turned, with
// the load 60 degrees further lagging (or leading) and its shares moved along, as long as the
// check looks for a load at that angle. Nothing in a reply tells them apart.
std::vector<Site> twins(const Site& s, bool told = false) {
    std::vector<Site> out;
    for (int m : {1, -1}) {
        Site t = s;
        t.loadAngleDeg = s.loadAngleDeg + 60.0 * m;
        if (!looked(t.loadAngleDeg, s.loadAngleDeg, told)) continue;
        for (int k = 0; k < 3; ++k) {
            t.clamps[k] = {(s.clamps[k].conductor + m + 3) % 3, !s.clamps[k].reversed};
            t.share[(k + m + 3) % 3] = s.share[k];
        }
        t.lineToLinePair = (s.lineToLinePair + m + 3) % 3;
        out.push_back(t);
    }
    return out;
}

// The check's answer for a site: its own findings where it reads unlike any other site; the
// correct wiring where it reads as that (a site is never called miswired for its load angle);
// else every reading-alike site's findings, as candidates.
Outcome wanted(const Site& s, bool told) {
    Outcome out{expected(s)};
    for (const Site& t : twins(s, told)) out.insert(expected(t));
    if (out.contains({})) return {{}};
    return out;
}

// In band: load angles within 45 degrees in four-wire, within 30 in three-wire. Told the power
// factor, a twin just at the edge of the angles looked at is there or not by a hair's noise.
std::string bandOf(WiringCode wiring, int angle, bool told) {
    if (std::abs(angle) > (wiring == wiring3L ? 30 : 45)) return "beyond";
    if (!told) return "in band";
    for (int m : {1, -1})
        if (std::fabs(std::fabs(angle + 60.0 * m) - std::abs(angle)) == kExpectedWindowDeg)
            return "told, edge";
    return "told";
}

std::string kindOf(const Site& site, const Outcome& want) {
    if (expected(site).empty()) return "correct";
    if (!leadsCorrect(site)) return "leads";
    // Three-wire clamps both on one conductor leave one line current known, which a load
    // between two lines may turn by up to 30 degrees: its angle does not say the load angle, so
    // the check names every placement within reach of the band, the site's own among them.
    if (site.wiring == wiring3L && site.clamps[0].conductor == site.clamps[2].conductor)
        return "one current";
    if (want.size() > 1) return "alike";
    return want == Outcome{{}} ? "as correct" : "clamps";
}

std::vector<Said> likelyAnswer(const WiringCheck& check);

// Every site of `sitesOf` at load angles -45 to 45 degrees and each load balance, checked and
// compared with what it should say. A printed table of the figures is the test's log.
std::map<TallyKey, Tally> runTable(std::vector<Site> (*sitesOf)(WiringCode), bool told = false) {
    std::mt19937 rng(2024);
    std::map<TallyKey, Tally> tallies;
    for (const WiringCode wiring : {wiring3L1N, wiring3L}) {
        const std::vector<Balance> balances =
            wiring == wiring3L ? std::vector<Balance>{{"balanced", {1, 1, 1}, 0, 0},
                                                      {"line-to-line 1-2", {1, 1, 1}, 0.6, 0},
                                                      {"line-to-line 2-3", {1, 1, 1}, 0.6, 1},
                                                      {"line-to-line 3-1", {1, 1, 1}, 0.6, 2}}
                               : std::vector<Balance>{{"balanced", {1, 1, 1}, 0, 0},
                                                      {"unbalanced", {1.0, 0.55, 0.8}, 0, 0}};
        const std::vector<Site> sites = sitesOf(wiring);
        for (const Balance& balance : balances)
            for (int angle = -45; angle <= 45; angle += 5)
                for (Site site : sites) {
                    site.loadAngleDeg = angle;
                    site.share = balance.share;
                    site.lineToLine = balance.lineToLine;
                    site.lineToLinePair = balance.pair;
                    const Outcome want = wanted(site, told);
                    const WiringExpectation expect{
                        told ? std::optional(std::cos(angle * SiteModel::kRad)) : std::nullopt,
                        angle < 0};
                    const WiringCheck check = checkWiring(decodeReply(frame(site, rng)), expect);
                    const Outcome got = outcome(check);
                    Tally& t = tallies[{wiringName(wiring), balance.name,
                                        bandOf(wiring, angle, told), kindOf(site, want)}];
                    ++t.cases;
                    t.said += got != Outcome{{}};
                    t.exact += got == want;
                    t.named += got.contains(expected(site));
                    t.likely += likelyAnswer(check) == expected(site);
                    t.misleading += std::ranges::all_of(
                        got, [&](const std::vector<Said>& g) { return misleading(site, g); });
                }
    }
    for (const auto& [key, t] : tallies)
        std::printf(
            "%-6s %-17s %-10s %-11s %5d cases: %5.1f %% said, %5.1f %% exact, %5.1f %% named, "
            "%d misleading\n",
            key.wiring.c_str(), key.balance.c_str(), key.band.c_str(), key.kind.c_str(), t.cases,
            100.0 * t.said / t.cases, 100.0 * t.exact / t.cases, 100.0 * t.named / t.cases,
            t.misleading);
    return tallies;
}

// In band, for either wiring and every load balance: correct wiring gives no finding; every
// lead fault is named; a clamp fault that reads unlike any other site is named exactly in at
// least 95 % of cases. The bar stands on those decidable cases alone: a site that reads exactly
// as another (all clamps a conductor on and turned, at a load 60 degrees away) cannot be told
// from it by any check, so there the check must say so, naming each, or, where one of them is
// the correct wiring, say nothing; that too holds in 95 % of cases. Where one line current is
// all there is to go by, the site's own findings must be among those said. Three-wire clamps
// are placed both by each line's own load angle and by a load between two lines, and either
// may explain a reading: what is said names the site, or says it reads as correct wiring. Told
// the power factor, a phase may still carry a load of its own: the site is the likely answer.
// No finding, ever, would have the electrician move or turn a correct clamp or lead.
void expectTheBar(const std::map<TallyKey, Tally>& tallies) {
    for (const auto& [key, t] : tallies) {
        SCOPED_TRACE(key.wiring + " " + key.balance + " " + key.band + " " + key.kind);
        if (key.band == "beyond" || key.band == "told, edge") continue;
        const bool threeWire = key.wiring == wiringName(wiring3L);
        if (key.kind == "correct") {
            EXPECT_EQ(t.said, 0);
        }
        if (key.kind == "leads") {
            EXPECT_EQ(threeWire ? t.named : t.exact, t.cases);
        }
        if (key.kind == "one current") {
            EXPECT_EQ(t.named, t.cases);
        } else if (key.kind == "alike" || (threeWire && key.kind != "correct")) {
            // Every placement that fits is offered, the likeliest first, and correct wiring
            // with each phase's load in band is said as such: whatever is said names the site.
            EXPECT_EQ(t.named, t.said);
        } else if (key.band == "told") {
            EXPECT_GE(t.likely, 0.95 * t.cases);
        } else {
            EXPECT_GE(t.exact, 0.95 * t.cases);
        }
        EXPECT_EQ(t.misleading, 0);
    }
}

std::vector<Site> faultsMadeOnSite(WiringCode wiring) {
    std::vector<Site> sites = leadFaults(wiring);
    for (const Site& s : clampFaults(wiring)) sites.push_back(s);
    sites.push_back({.wiring = wiring});
    return sites;
}

std::vector<Site> everyClampArrangement(WiringCode wiring) {
    std::vector<Site> sites;
    for (const auto& clamps : clampArrangements(wiring))
        sites.push_back({.wiring = wiring, .clamps = clamps});
    return sites;
}

TEST(WiringCheck, FaultsMadeOnSiteOverLoadAngleAndBalance) {
    expectTheBar(runTable(faultsMadeOnSite));
}

TEST(WiringCheck, EveryClampArrangement) {
    expectTheBar(runTable(everyClampArrangement));
}

// Told the power factor, the check looks for the load near its angle only, lagging or leading:
// sites alike at loads 60 degrees apart are then told apart, but for a load 30 degrees either way.
TEST(WiringCheck, EveryClampArrangementToldThePowerFactor) {
    expectTheBar(runTable(everyClampArrangement, true));
}

// A twin reads exactly as its site: the same currents on every clamp, noise and all.
TEST(WiringCheck, TwinsReadAlike) {
    for (const auto& clamps : clampArrangements(wiring3L1N))
        for (int angle : {-40, -15, 20, 45}) {
            const Site site{
                .loadAngleDeg = double(angle), .share = {1.0, 0.55, 0.8}, .clamps = clamps};
            for (const Site& twin : twins(site)) {
                std::mt19937 a(5), b(5);
                const auto x = SiteModel::measure(site, a), y = SiteModel::measure(twin, b);
                for (int k = 0; k < 3; ++k) ASSERT_LT(std::abs(x.amps[k] - y.amps[k]), 1e-9);
            }
        }
}

// The check's first answer: its findings, the likely placement for each that offers several.
std::vector<Said> likelyAnswer(const WiringCheck& check) {
    std::vector<Finding> first;
    for (const Finding& f : check.findings) {
        const bool several = f.kind == FindingKind::clampsAmbiguous;
        for (const Finding& g : several ? f.candidates.front().findings : std::vector{f})
            first.push_back(g);
    }
    return faultsSaid(first);
}

// Numbers from a hand-made reply: magnitudes in V or A, angles in degrees.
struct PhasorSet {
    std::array<double, 3> magnitude, angle;
};

RecBuffer handMade(WiringCode wiring, const PhasorSet& volts, const PhasorSet& amps) {
    RecBuffer rec{};
    rec[offWiring] = wiring;
    rec[offVoltageSequence] = rec[offCurrentSequence] = seqPositive;
    auto degrees = [](double d) {
        return static_cast<std::uint16_t>(std::lround(std::fmod(d + 360.0, 360.0) * 10));
    };
    for (int k = 0; k < 3; ++k) {
        putField16(rec, keyU[k], std::lround(volts.magnitude[k] * 10), 1, ucVolt);
        putField16(rec, keyPhasorU[k], degrees(volts.angle[k]), 1, ucDegree);
        putField16(rec, keyI[k], std::lround(amps.magnitude[k] * 1000), 3, ucAmp);
        putField16(rec, keyPhasorI[k], degrees(amps.angle[k]), 1, ucDegree);
        const double p = volts.magnitude[k] * amps.magnitude[k] *
                         std::cos((volts.angle[k] - amps.angle[k]) * SiteModel::kRad) / 1000;
        putField32(rec, keyP[k], std::lround(std::fabs(p) * 1e4), 4, ucNone);
        rec[offSignP[k]] = p < 0;
    }
    return rec;
}

const PhasorSet kBalancedVolts{{230, 230, 230}, {0, 240, 120}};
const PhasorSet kBalancedAmps{{10, 10, 10}, {0, 240, 120}};

// u2 = |negative| / |positive| and u0 = |zero| / |positive| sequence, worked by hand:
// - U2 at -115 degrees: V2 = 230 |1 + 1/125 + 1/-120| / 3 = 230 * 0.0872 / 3 and
//   V1 = 230 |1 + 1/5 + 1/0| / 3 = 230 * 2.9975 / 3, so u2 = 2.91 %; the sum of the three is as
//   small, u0 = 2.91 %. Equal magnitudes: a check by magnitude alone says 0.
// - 240, 230, 220 V at 120 degrees apart: V2 = |240 + 230/120 + 220/-120| / 3 = 17.32 / 3 and
//   V1 = 690 / 3, so u2 = 2.51 % (the largest deviation from the mean would say 4.3 %).
// - a neutral shift, 10 V at 30 degrees added to each phase: no negative sequence, u0 = 10/230.
// - three-wire Uab 390.0 V at 30.6 degrees and Ucb 397.8 V at 92.0: Ubc = -Ucb and Uca their
//   rest give u2 = 1.80 % (two magnitudes alone would say 1 %), and no u0.
// - three-wire Ia 10 A at 0 and Ic 5 A at 120: I1 = |Ia/-30 + Ic/-90| / sqrt(3) and
//   I2 = |Ia/30 + Ic/90| / sqrt(3), so u2 = 5 / sqrt(175) = 37.8 %.
TEST(WiringCheck, UnbalanceBySymmetricalComponents) {
    const struct {
        const char* name;
        WiringCode wiring;
        PhasorSet volts, amps;
        std::optional<double> voltageU2, voltageU0, currentU2;
    } cases[] = {
        {"angle only",
         wiring3L1N,
         {{230, 230, 230}, {0, 245, 120}},
         kBalancedAmps,
         2.910,
         2.910,
         0.0},
        {"magnitudes",
         wiring3L1N,
         {{240, 230, 220}, {0, 240, 120}},
         kBalancedAmps,
         2.510,
         2.510,
         0.0},
        {"neutral shift",
         wiring3L1N,
         {{238.7, 221.4, 230.2}, {1.2, 241.3, 117.5}},
         kBalancedAmps,
         0.0,
         4.354,
         0.0},
        {"three-wire",
         wiring3L,
         {{390.0, 0, 397.8}, {30.6, 0, 92.0}},
         {{10, 0, 5}, {0, 0, 120}},
         1.803,
         std::nullopt,
         37.796},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WiringCheck check = checkWiring(decodeReply(handMade(c.wiring, c.volts, c.amps)));
        ASSERT_TRUE(check.voltageU2 && check.currentU2);
        EXPECT_NEAR(*check.voltageU2, *c.voltageU2, 0.02);
        EXPECT_NEAR(*check.currentU2, *c.currentU2, 0.02);
        EXPECT_EQ(check.voltageU0.has_value(), c.voltageU0.has_value());
        if (c.voltageU0) {
            EXPECT_NEAR(*check.voltageU0, *c.voltageU0, 0.02);
        }
    }
    // An angle the reply does not give: no figure rather than a wrong one.
    RecBuffer rec = handMade(wiring3L1N, kBalancedVolts, kBalancedAmps);
    putField16(rec, keyPhasorU2, 0, 9, ucDegree);
    const WiringCheck check = checkWiring(decodeReply(rec));
    EXPECT_FALSE(check.voltageU2.has_value());
    EXPECT_FALSE(check.voltageU0.has_value());
    ASSERT_TRUE(check.currentU2.has_value());
}

// Two leads or two clamps swapped turn the phasors the inverse way: a ratio over the positive
// sequence would be over the wrong one (some 60000 %), so none is given, and only for the set
// that turns so.
TEST(WiringCheck, NoUnbalanceOverAnInverseSequence) {
    const PhasorSet inverseVolts{{230, 231, 229}, {0, 120, 240}};
    WiringCheck check = checkWiring(decodeReply(handMade(wiring3L1N, inverseVolts, kBalancedAmps)));
    EXPECT_TRUE(check.voltageInverse);
    EXPECT_FALSE(check.voltageU2 || check.voltageU0);
    EXPECT_FALSE(check.currentInverse);
    ASSERT_TRUE(check.currentU2.has_value());
    EXPECT_NEAR(*check.currentU2, 0.0, 0.01);

    // Three-wire: Ucb 60 degrees behind Uab, and Ic where Ia belongs and the other way round.
    check = checkWiring(decodeReply(
        handMade(wiring3L, {{400, 0, 400}, {30, 0, -30}}, {{10, 0, 10}, {90, 0, -30}})));
    EXPECT_TRUE(check.voltageInverse);
    EXPECT_TRUE(check.currentInverse);
    EXPECT_FALSE(check.voltageU2 || check.currentU2);
    // Unbalanced yet turning the right way: a figure, however large.
    check = checkWiring(
        decodeReply(handMade(wiring3L1N, {{230, 60, 230}, {0, 240, 120}}, kBalancedAmps)));
    EXPECT_FALSE(check.voltageInverse);
    ASSERT_TRUE(check.voltageU2.has_value());
    EXPECT_GT(*check.voltageU2, 20.0);
}

std::vector<FindingKind> kinds(const WiringCheck& check) {
    std::vector<FindingKind> out;
    for (const Finding& f : check.findings) out.push_back(f.kind);
    return out;
}

// What the angles cannot say: no current angles with the instrument's word that the currents
// run the other way; a current too small to place whose power is negative; no voltage at all.
TEST(WiringCheck, FindingsBeyondTheAngles) {
    using K = FindingKind;
    RecBuffer rec = handMade(wiring3L1N, kBalancedVolts, kBalancedAmps);
    EXPECT_TRUE(checkWiring(decodeReply(rec)).findings.empty());

    RecBuffer noAngles = rec;
    for (int k = 0; k < 3; ++k) putField16(noAngles, keyPhasorI[k], 0, 9, ucDegree);
    noAngles[offCurrentSequence] = seqInverse;
    EXPECT_EQ(kinds(checkWiring(decodeReply(noAngles))), std::vector{K::clampsSwapped});
    // Placed by angle, the same word says nothing more.
    rec[offCurrentSequence] = seqInverse;
    EXPECT_TRUE(checkWiring(decodeReply(rec)).findings.empty());

    const RecBuffer small = handMade(wiring3L1N, kBalancedVolts, {{10, 0.5, 10}, {0, 60, 120}});
    const WiringCheck smallCheck = checkWiring(decodeReply(small));
    ASSERT_EQ(kinds(smallCheck), std::vector{K::currentTooSmall});
    EXPECT_EQ(smallCheck.findings[0].text,
              "I2 is too small to place (below 10 % of the largest current); P2 is negative, so "
              "its clamp may face the wrong way.");

    const RecBuffer dead = handMade(wiring3L, {{2.1, 0, 3.4}, {10, 0, 200}}, kBalancedAmps);
    EXPECT_EQ(kinds(checkWiring(decodeReply(dead))), std::vector{K::noVoltage});
}

// All clamps one place round and turned read as a correct site at a load 60 degrees away: said
// as correct wiring, with a note that names them, however near unity the load it reads as. Told
// the site's own power factor, the wiring is still taken as correct (the expected power factor
// never makes a fault), but the note says the load is not the expected one and what would read
// so at it.
TEST(WiringCheck, TheExpectedPowerFactorNeverMakesAFault) {
    std::mt19937 rng(7);
    for (const double angle : {-20.0, -40.0}) {
        SCOPED_TRACE(angle);
        Site site{.wiring = wiring3L1N, .loadAngleDeg = angle};
        for (int k = 0; k < 3; ++k) site.clamps[k] = {(k + 2) % 3, true};
        const NumericReply reply = decodeReply(frame(site, rng));

        const WiringCheck unaided = checkWiring(reply);
        EXPECT_TRUE(faultsSaid(unaided).empty());
        ASSERT_TRUE(unaided.loadAngle.has_value());
        EXPECT_NEAR(*unaided.loadAngle, angle + 60, 2.0);
        ASSERT_EQ(unaided.findings.size(), 1u);
        const Finding& note = unaided.findings[0];
        EXPECT_EQ(note.kind, FindingKind::loadAngle);
        ASSERT_EQ(note.candidates.size(), 1u);
        EXPECT_EQ(faultsSaid(note.candidates[0].findings), expected(site));
        EXPECT_TRUE(note.text.startsWith(
            QStringLiteral("All currents lag their voltages by %1\u00B0: a load at power factor ")
                .arg(angle + 60)))
            << note.text.toStdString();
        EXPECT_TRUE(note.text.contains(
            QStringLiteral("So would all clamps one place round and turned, at a load leading "
                           "%1\u00B0.")
                .arg(-angle)))
            << note.text.toStdString();

        const WiringCheck told =
            checkWiring(reply, {std::cos(angle * SiteModel::kRad), /*leading=*/true});
        EXPECT_TRUE(faultsSaid(told).empty());
        ASSERT_EQ(told.findings.size(), 1u);
        const Finding& toldNote = told.findings[0];
        EXPECT_EQ(toldNote.kind, FindingKind::loadAngle);
        ASSERT_EQ(toldNote.candidates.size(), 1u);
        EXPECT_EQ(faultsSaid(toldNote.candidates[0].findings), expected(site));
        EXPECT_TRUE(toldNote.text.startsWith("Read as correct wiring at a load lagging"))
            << toldNote.text.toStdString();
        EXPECT_TRUE(
            toldNote.text.contains(QStringLiteral("though a load leading %1\u00B0").arg(-angle)))
            << toldNote.text.toStdString();
    }
}

// One clamp on another conductor at a load lagging 40 degrees reads exactly as two clamps moved
// and one turned at a load leading 20, and as that clamp turned on its own conductor with its
// phase leading 20 beside the others lagging 40. Its clamp and the one that belongs there read
// one current: that makes it the likely one. Told the power factor, those that put no phase
// near it go. A clamp turned on its own conductor leaves no such evidence: equally possible,
// with the reader's own way to tell.
TEST(WiringCheck, ReadingsAlikeAreOfferedLikeliestFirst) {
    using K = FindingKind;
    std::mt19937 rng(3);
    Site site{.wiring = wiring3L1N, .loadAngleDeg = 40};
    site.clamps[2] = {0, false};
    const NumericReply reply = decodeReply(frame(site, rng));

    const WiringCheck unaided = checkWiring(reply);
    ASSERT_EQ(unaided.findings.size(), 1u);
    const Finding& f = unaided.findings[0];
    EXPECT_EQ(f.kind, K::clampsAmbiguous);
    EXPECT_TRUE(f.ranked);
    EXPECT_EQ(f.oneCurrent, (std::vector{1, 3}));
    ASSERT_GE(f.candidates.size(), 3u);
    EXPECT_EQ(faultsSaid(f.candidates[0].findings), expected(site));
    EXPECT_NEAR(f.candidates[0].loadAngle, 40.0, 2.0);
    const auto offered = outcome(unaided);
    EXPECT_TRUE(offered.contains({{K::clampReversed, {3}, {}, true}}));
    EXPECT_TRUE(offered.contains(expected(twins(site).at(0))));
    EXPECT_TRUE(f.text.startsWith(
        "Most likely, as I1 and I3 read one current, at a load lagging 40\u00B0 (power factor "
        "0.77): Clamp I3 sits on the conductor of phase 1. Also possible:\n\u2013 a load lagging "
        "21\u00B0 (power factor 0.93): I3 turned round\n"))
        << f.text.toStdString();

    const WiringCheck told = checkWiring(reply, *expectedPowerFactor("0.77lag"));
    EXPECT_EQ(likelyAnswer(told), expected(site));
    const Outcome narrowed = outcome(told);
    EXPECT_TRUE(std::ranges::includes(offered, narrowed));
    EXPECT_FALSE(narrowed.contains(expected(twins(site).at(0))));

    // I1 turned at a load lagging 40 reads as all clamps one place round and turned at one
    // leading 20.
    Site turned{.wiring = wiring3L1N, .loadAngleDeg = 40};
    turned.clamps[0].reversed = true;
    const NumericReply turnedReply = decodeReply(frame(turned, rng));
    for (const WiringReader reader : {WiringReader::commandLine, WiringReader::window}) {
        const WiringCheck alike = checkWiring(turnedReply, {}, reader);
        ASSERT_EQ(kinds(alike), std::vector{K::clampsAmbiguous});
        EXPECT_FALSE(alike.findings[0].ranked);
        EXPECT_TRUE(outcome(alike).contains(expected(turned)));
        EXPECT_TRUE(alike.findings[0].text.startsWith(
            reader == WiringReader::window
                ? "Equally possible, as the reading tells them apart no further. To tell, choose "
                  "the expected power factor above the findings.\n\u2013 a load lagging 40\u00B0"
                : "Equally possible, as the reading tells them apart no further. To tell, give "
                  "--expect-pf, such as 0.9lag or 0.9lead.\n\u2013 a load lagging 40\u00B0"))
            << alike.findings[0].text.toStdString();
    }
    EXPECT_EQ(faultsSaid(checkWiring(turnedReply, *expectedPowerFactor("0.77lag"))),
              expected(turned));
}

// The simulator's miswired sites read as what they are, in both wirings and at several moments;
// all clamps one place round only on a balanced load near unity power factor, as the table
// above shows why.
TEST(WiringCheck, TheSimulatorsMiswires) {
    using K = FindingKind;
    using Sim::Miswire;
    const struct {
        Miswire miswire;
        WiringCode wiring;
        std::vector<Said> findings;
    } cases[] = {
        {Miswire::none, wiring3L1N, {}},
        {Miswire::reversedI2, wiring3L1N, {{K::clampReversed, {2}, {}, true}}},
        {Miswire::swappedU2U3, wiring3L1N, {{K::voltageSequenceInverse, {}, {}, false}}},
        {Miswire::missingU3, wiring3L1N, {{K::voltageMissing, {3}, {}, false}}},
        {Miswire::i1OnL2, wiring3L1N, {{K::clampOnConductor, {1}, 2, false}}},
        {Miswire::none, wiring3L, {}},
        // The three-wire wiring measures no I2.
        {Miswire::reversedI2, wiring3L, {}},
        {Miswire::swappedU2U3, wiring3L, {{K::voltageSequenceInverse, {}, {}, false}}},
        {Miswire::missingU3, wiring3L, {{K::voltageMissing, {3}, {}, false}}},
        {Miswire::i1OnL2, wiring3L, {{K::clampOnConductor, {1}, 2, false}}},
        {Miswire::u3OnL2, wiring3L1N, {{K::voltageDoubled, {2, 3}, {}, false}}},
        // Three-wire U3 is Ucb: with its lead on phase 2 it reads nothing.
        {Miswire::u3OnL2, wiring3L, {{K::voltageMissing, {3}, {}, false}}},
        {Miswire::swappedU1N, wiring3L1N, {{K::voltageOnNeutral, {1}, {}, false}}},
        {Miswire::openU2, wiring3L1N, {{K::voltageMissing, {2}, {}, false}}},
        {Miswire::openU2, wiring3L, {{K::commonLeadOpen, {1, 3}, {}, false}}},
        {Miswire::clampsReversed, wiring3L1N, {{K::powerNegative, {1, 2, 3}, {}, true}}},
    };
    for (const auto& c : cases)
        for (std::uint64_t seed : {1, 2, 7, 42}) {
            const Sim::InstrumentModel model({.seed = seed, .miswire = c.miswire});
            for (double second : {0.0, 30.0, 61.0}) {
                SCOPED_TRACE(testing::Message()
                             << "miswire " << int(c.miswire) << " wiring " << int(c.wiring)
                             << " seed " << seed << " at " << second << " s");
                const Sim::Frame f = model.liveFrame(c.wiring, second);
                RecBuffer rec{};
                std::copy(f.begin(), f.end(), rec.begin());
                EXPECT_EQ(likelyAnswer(checkWiring(decodeReply(rec))), c.findings);
            }
        }
    // All clamps moved alike read as another such move at a load 60 degrees away: near unity
    // power factor that one lies outside the band.
    const struct {
        Miswire miswire;
        WiringCode wiring;
        std::vector<Said> findings;
    } alike[] = {
        {Miswire::clampsRotated, wiring3L1N, {{K::clampsRotated, {1, 2, 3}, 2, false}}},
        {Miswire::clampsRotated, wiring3L, {{K::clampsRotated, {1, 3}, 2, false}}},
        {Miswire::clampsReversed, wiring3L, {{K::powerNegative, {1, 3}, {}, true}}},
    };
    for (const auto& c : alike) {
        SCOPED_TRACE(testing::Message()
                     << "miswire " << int(c.miswire) << " wiring " << int(c.wiring));
        const Sim::InstrumentModel model(
            {.miswire = c.miswire, .load = Sim::Load::balanced, .loadAngleDeg = 5.0});
        const Sim::Frame f = model.liveFrame(c.wiring, 3);
        RecBuffer rec{};
        std::copy(f.begin(), f.end(), rec.begin());
        EXPECT_EQ(faultsSaid(checkWiring(decodeReply(rec))), c.findings);
    }
}

}  // namespace

namespace {

// The expected power factor as typed: lagging unless it says lead; NaN, infinities, words and
// factors beyond 0.5 to 1 are no expectation at all.
TEST(WiringCheck, ExpectedPowerFactorTakesLagAndLead) {
    const struct {
        const char* text;
        std::optional<double> angle;
    } cases[] = {
        {"0.8", 36.87},
        {"0.8lag", 36.87},
        {"0.8LEAD", -36.87},
        {" 0.8lead ", -36.87},
        {"1", 0.0},
        {"1lead", 0.0},
        {"0.5", 60.0},
        {"0.49", std::nullopt},
        {"1.01", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-0.8", std::nullopt},
        {"lead", std::nullopt},
        {"0.8lagging", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto told = expectedPowerFactor(QString::fromLatin1(c.text));
        ASSERT_EQ(told.has_value(), c.angle.has_value());
        if (c.angle) {
            EXPECT_NEAR(*told->loadAngle(), *c.angle, 0.01);
        }
    }
}

}  // namespace

namespace {

bool tellDecides(const Site& s, const std::vector<Said>& truth);

// Every placement of the clamps that reproduces a site's currents with each phase carrying a
// load of its own within `band` degrees, worked out on the conductors of the model: its findings,
// how many clamps it touches and whether its mean load leads.
struct Explanation {
    std::vector<Said> findings;
    int touched;
    double meanAngle;
    std::array<Clamp, 3> clamps;
};

std::vector<Explanation> explanations(const Site& s, double band) {
    const auto v = SiteModel::potentials();
    const auto i = SiteModel::currents(s);
    std::vector<int> shown;
    for (int k = 0; k < 3; ++k)
        if (phaseMeasuredIn(k + 1, s.wiring)) shown.push_back(k);
    std::array<SiteModel::Complex, 3> reading{};
    for (int k : shown)
        reading[k] = s.clamps[k].reversed ? -i[s.clamps[k].conductor] : i[s.clamps[k].conductor];
    std::vector<Explanation> out;
    for (const auto& clamps : clampArrangements(s.wiring)) {
        std::array<std::optional<SiteModel::Complex>, 3> phase;
        bool fits = true;
        int touched = 0;
        SiteModel::Complex sum;
        for (int k : shown) {
            const Clamp& c = clamps[k];
            touched += c.conductor != k || c.reversed;
            const SiteModel::Complex j = c.reversed ? -reading[k] : reading[k];
            if (phase[c.conductor]) {
                const SiteModel::Complex other = *phase[c.conductor];
                fits = fits && std::abs(j - other) < 0.05 * std::abs(other);
                continue;
            }
            phase[c.conductor] = j;
            const double angle =
                std::remainder(std::arg(v[c.conductor] / j) / SiteModel::kRad, 360);
            fits = fits && std::fabs(angle) <= band;
            sum += std::polar(1.0, angle * SiteModel::kRad);
        }
        if (!fits) continue;
        Site alt = s;
        alt.clamps = clamps;
        out.push_back({expected(alt), touched, std::arg(sum) / SiteModel::kRad, clamps});
    }
    return out;
}

struct Profile {
    const char* name;
    WiringCode wiring;
    std::vector<double> angles;
    std::vector<std::array<double, 3>> offsets;
    std::array<double, 3> share;
};

// The loads a site may carry that are only unusual: one phase capacitive beside inductive ones
// (power-factor correction on one phase), each phase's angle its own within 10 degrees, one
// lightly loaded phase, and a strongly unbalanced three-wire load. Over every clamp
// arrangement: correct wiring in band is never called miswired; every placement offered as
// alike reproduces the currents; the site's own placement is the likely one wherever two clamps
// reading one current tell it; and the expected power factor only narrows what is said.
TEST(WiringCheck, UnusualLoadsAreNoFault) {
    const Profile profiles[] = {
        {"phase 2 capacitive", wiring3L1N, {25, 35, 45}, {{0, -40, 0}, {0, -55, 0}}, {1, 1, 1}},
        {"angle spread 10",
         wiring3L1N,
         {-35, -20, -10, 0, 10, 20, 35},
         {{10, -10, 0}, {-10, 0, 10}, {0, 10, -10}},
         {1, 0.8, 0.9}},
        {"one light phase", wiring3L1N, {-30, -10, 0, 15, 30}, {{0, 0, 0}}, {1, 1, 0.2}},
        {"unbalanced three-wire", wiring3L, {-30, -15, 0, 15, 30}, {{0, 0, 0}}, {1, 0.3, 0.6}},
    };
    std::mt19937 rng(30);
    for (const Profile& p : profiles) {
        int cases = 0, falseAlarms = 0, candidatesOff = 0, likeliest = 0, likelyRight = 0,
            toldAdded = 0;
        for (double angle : p.angles)
            for (const auto& offset : p.offsets)
                for (const auto& clamps : clampArrangements(p.wiring)) {
                    Site site{.wiring = p.wiring,
                              .loadAngleDeg = angle,
                              .share = p.share,
                              .angleOffset = offset,
                              .clamps = clamps};
                    const RecBuffer rec = frame(site, rng);
                    const WiringCheck check = checkWiring(decodeReply(rec));
                    ++cases;
                    const std::vector<Said> truth = expected(site);
                    SCOPED_TRACE(testing::Message() << p.name << " at " << angle);
                    const bool inBand = std::ranges::all_of(std::array{0, 1, 2}, [&](int k) {
                        return std::fabs(angle + offset[k]) <= 45.0;
                    });
                    if (truth.empty() && inBand) falseAlarms += !faultsSaid(check).empty();

                    // Offered placements must reproduce the currents, within the noise.
                    std::set<std::vector<Said>> possible;
                    for (const Explanation& e : explanations(site, 50.0))
                        possible.insert(e.findings);
                    if (check.findings.size() == 1 &&
                        check.findings[0].kind == FindingKind::clampsAmbiguous)
                        for (const ClampCandidate& c : check.findings[0].candidates) {
                            const bool off = !possible.contains(faultsSaid(c.findings));
                            if (off && candidatesOff == 0)
                                ADD_FAILURE()
                                    << check.findings[0].text.toStdString() << " clamps "
                                    << clamps[0].conductor << clamps[0].reversed
                                    << clamps[1].conductor << clamps[1].reversed
                                    << clamps[2].conductor << clamps[2].reversed << " offset "
                                    << offset[1] << " possible " << possible.size();
                            candidatesOff += off;
                        }

                    // Where two clamps read one current that only the site's own placement
                    // explains moving so few clamps, it is the likely answer.
                    if (inBand && tellDecides(site, truth)) {
                        ++likeliest;
                        const bool right = likelyAnswer(check) == truth;
                        if (!right && likelyRight + 1 == likeliest)
                            ADD_FAILURE()
                                << "not likely: " << check.texts().join(" | ").toStdString();
                        likelyRight += right;
                    }

                    // Told the power factor of the mean load, nothing new is said.
                    const WiringExpectation told{std::cos(angle * SiteModel::kRad), angle < 0};
                    // Saying the clamps cannot be placed is no finding about them.
                    const WiringCheck toldCheck = checkWiring(decodeReply(rec), told);
                    const Outcome before = outcome(check);
                    const Outcome after =
                        kinds(toldCheck) == std::vector{FindingKind::clampsUndecided}
                            ? before
                            : outcome(toldCheck);
                    const bool added = before == Outcome{{}}
                                           ? after != Outcome{{}}
                                           : !std::ranges::includes(before, after);
                    if (added && toldAdded == 0)
                        ADD_FAILURE() << "told added: " << check.texts().join(" | ").toStdString()
                                      << " => " << toldCheck.texts().join(" | ").toStdString();
                    toldAdded += added;
                }
        std::printf(
            "%-22s %5d cases: %d false alarms, %d candidates off, truth likely in %d of "
            "%d where two clamps read one current, told added %d\n",
            p.name, cases, falseAlarms, candidatesOff, likelyRight, likeliest, toldAdded);
        SCOPED_TRACE(p.name);
        EXPECT_EQ(falseAlarms, 0);
        EXPECT_EQ(candidatesOff, 0);
        EXPECT_EQ(likelyRight, likeliest);
        EXPECT_EQ(toldAdded, 0);
    }
}

}  // namespace

namespace {

// A four-wire lead missing beside a clamp fault on another phase: the clamps of the phases whose
// voltages are right are judged at the same visit, the missing phase's clamp is left alone.
TEST(WiringCheck, AMissingLeadLeavesTheOtherClampsJudged) {
    using K = FindingKind;
    std::mt19937 rng(11);
    // At a load leading 30 a turned clamp reads as a moved one on a lagging load, the likelier
    // by the order of the check: angles where the turned clamp is the likeliest.
    for (double angle : {-10.0, 10.0, 30.0})
        for (int k : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "clamp " << k + 1 << " at " << angle);
            Site site{.wiring = wiring3L1N, .loadAngleDeg = angle};
            site.leads[2] = kOpen;
            site.clamps[k].reversed = true;
            const WiringCheck check = checkWiring(decodeReply(frame(site, rng)));
            std::vector<Said> want{{K::voltageMissing, {3}, {}, false},
                                   {K::clampReversed, {k + 1}, {}, true}};
            std::ranges::sort(want);
            EXPECT_EQ(likelyAnswer(check), want);
            ASSERT_FALSE(check.findings.empty());
            EXPECT_TRUE(check.findings[0].text.endsWith("clamp I3 once its lead is right."));

            site.clamps[k].reversed = false;
            EXPECT_EQ(faultsSaid(checkWiring(decodeReply(frame(site, rng)))),
                      (std::vector<Said>{{K::voltageMissing, {3}, {}, false}}));
        }
}

}  // namespace

namespace {

// A random site: one of the loads a site may carry, one fault of the wiring table (or none),
// and the load its electrician would expect.
struct RandomSite {
    Site site;
    const char* load;
    bool inBand;  // every phase's own load angle within 45 degrees, or the grid's band
};

RandomSite randomSite(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    auto anyPhase = [&] { return int(rng() % 3); };
    RandomSite r{.site = {.wiring = unit(rng) < 0.5 ? wiring3L1N : wiring3L},
                 .load = "spread",
                 .inBand = false};
    Site& s = r.site;
    // One load angle, each phase within 10 degrees of it, magnitudes within 30 %.
    s.loadAngleDeg = uniform(-40, 40);
    for (int k = 0; k < 3; ++k) {
        s.angleOffset[k] = uniform(-10, 10);
        s.share[k] = uniform(0.7, 1.3);
    }
    const double load = unit(rng);
    if (load < 0.2) {
        // Power-factor correction on one phase: it leads beside inductive ones.
        r.load = "one capacitive";
        s.loadAngleDeg = uniform(15, 40);
        const int k = anyPhase();
        for (int j = 0; j < 3; ++j) s.angleOffset[j] = uniform(-5, 5);
        s.angleOffset[k] = -uniform(10, 45) - s.loadAngleDeg;
        s.share = {1, 1, 1};
        s.share[k] = uniform(0.8, 1.2);
    } else if (load < 0.3) {
        r.load = "light phase";
        s.share[anyPhase()] = uniform(0.2, 0.35);
    } else if (load < 0.4) {
        r.load = "beyond the band";
        const int k = anyPhase();
        s.angleOffset[k] = (s.loadAngleDeg < 0 ? -1 : 1) * uniform(50, 80) - s.loadAngleDeg;
    } else if (load < 0.5 && s.wiring == wiring3L) {
        r.load = "line-to-line";
        s.loadAngleDeg = uniform(-30, 30);
        s.angleOffset = {};
        s.share = {1, 1, 1};
        s.lineToLine = uniform(0.2, 0.6);
        s.lineToLinePair = anyPhase();
    }
    // Each phase's (line's) own load angle, line 2's in three-wire as lines 1 and 3 leave it.
    const auto v = SiteModel::potentials();
    const auto i = SiteModel::currents(s);
    r.inBand = s.lineToLine > 0
                   ? std::fabs(s.loadAngleDeg) <= 30
                   : std::ranges::all_of(std::array{0, 1, 2}, [&](int k) {
                         return std::fabs(std::arg(v[k] / i[k]) / SiteModel::kRad) <= 45;
                     });
    const double fault = unit(rng);
    if (fault < 0.15) {
        const std::vector<Site> leads = leadFaults(s.wiring);
        s.leads = leads[rng() % leads.size()].leads;
    } else if (fault < 0.7) {
        const std::vector<Site> clamps = clampFaults(s.wiring);
        s.clamps = clamps[rng() % clamps.size()].clamps;
    }
    return r;
}

std::string describe(const RandomSite& r) {
    const Site& s = r.site;
    std::ostringstream out;
    out << wiringName(s.wiring) << ", " << r.load << ", load " << s.loadAngleDeg << " deg";
    // Each line's own load angle and current, line 2's in three-wire as lines 1 and 3 leave it.
    const auto v = SiteModel::potentials();
    const auto i = SiteModel::currents(s);
    for (int k = 0; k < 3; ++k)
        out << ", L" << k + 1 << " " << std::arg(v[k] / i[k]) / SiteModel::kRad << " deg "
            << std::abs(i[k]) << " A";
    if (s.lineToLine > 0) out << ", line-to-line " << s.lineToLine << " on " << s.lineToLinePair;
    out << ", leads";
    for (int lead : s.leads) out << ' ' << lead;
    out << ", clamps";
    for (const Clamp& c : s.clamps) out << ' ' << c.conductor << (c.reversed ? "r" : "");
    return out.str();
}

bool ambiguous(const WiringCheck& check) {
    return std::ranges::any_of(
        check.findings, [](const Finding& f) { return f.kind == FindingKind::clampsAmbiguous; });
}

bool undecided(const WiringCheck& check) {
    return std::ranges::any_of(
        check.findings, [](const Finding& f) { return f.kind == FindingKind::clampsUndecided; });
}

const Finding* findingOf(const WiringCheck& check, FindingKind kind) {
    const auto it = std::ranges::find(check.findings, kind, &Finding::kind);
    return it == check.findings.end() ? nullptr : &*it;
}

// Two measured clamps of the site on one conductor, each with a current to place: they read
// one current, and only the placements that put them together explain it without chance.
std::optional<std::pair<int, int>> sharedConductor(const Site& s) {
    const auto i = SiteModel::currents(s);
    double top = 0;
    for (int k = 0; k < 3; ++k)
        if (phaseMeasuredIn(k + 1, s.wiring))
            top = std::max(top, std::abs(i[s.clamps[k].conductor]));
    for (int k = 0; k < 3; ++k)
        for (int l = k + 1; l < 3; ++l)
            if (phaseMeasuredIn(k + 1, s.wiring) && phaseMeasuredIn(l + 1, s.wiring) &&
                s.clamps[k].conductor == s.clamps[l].conductor &&
                std::abs(i[s.clamps[k].conductor]) > 0.12 * top)
                return std::pair{k, l};
    return std::nullopt;
}

// Where the tell decides: the site's own placement is the only one that puts those two clamps
// on one conductor touching as few clamps as it does.
bool tellDecides(const Site& s, const std::vector<Said>& truth) {
    const auto pair = sharedConductor(s);
    if (!pair) return false;
    std::optional<int> own;
    std::vector<int> rivals;
    for (const Explanation& e : explanations(s, 50.0)) {
        if (e.clamps[pair->first].conductor != e.clamps[pair->second].conductor) continue;
        if (e.findings == truth)
            own = e.touched;
        else
            rivals.push_back(e.touched);
    }
    return own && std::ranges::all_of(rivals, [&](int touched) { return touched > *own; });
}

// Two measured clamps read one current (within the noise) that the site does not put on one
// conductor: a correct site may read as a clamp on its neighbour's conductor by chance.
bool chanceTell(const Site& s) {
    const auto i = SiteModel::currents(s);
    std::vector<int> shown;
    for (int k = 0; k < 3; ++k)
        if (phaseMeasuredIn(k + 1, s.wiring)) shown.push_back(k);
    auto reading = [&](int k) {
        return s.clamps[k].reversed ? -i[s.clamps[k].conductor] : i[s.clamps[k].conductor];
    };
    for (int k : shown)
        for (int l : shown)
            if (k < l && s.clamps[k].conductor != s.clamps[l].conductor) {
                const auto a = reading(k), b = reading(l);
                if (std::abs(a - b) < 0.08 * std::abs(a) || std::abs(a + b) < 0.08 * std::abs(a))
                    return true;
            }
    return false;
}

// Some measured clamp reads less than the check places (a tenth of the largest), or near it.
bool tooSmallToPlace(const Site& s) {
    const auto i = SiteModel::currents(s);
    double top = 0, least = INFINITY;
    for (int k = 0; k < 3; ++k)
        if (phaseMeasuredIn(k + 1, s.wiring)) {
            top = std::max(top, std::abs(i[s.clamps[k].conductor]));
            least = std::min(least, std::abs(i[s.clamps[k].conductor]));
        }
    return least < 0.12 * top;
}

// Whether some measured clamp of the site reads a phase whose load is near `angle`.
bool readsNearLoad(const Site& s, double angle) {
    const auto v = SiteModel::potentials();
    const auto i = SiteModel::currents(s);
    for (int k = 0; k < 3; ++k)
        if (phaseMeasuredIn(k + 1, s.wiring)) {
            const int c = s.clamps[k].conductor;
            if (std::fabs(std::arg(v[c] / i[c]) / SiteModel::kRad - angle) <=
                kExpectedAngleToleranceDeg)
                return true;
        }
    return false;
}

// The words a reader meets: a finding's sentence, and each placement listed under it.
int words(const QString& text) {
    return int(text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size());
}

// Random sites of both wirings, with the loads a site may carry and every fault of the wiring
// table, checked without, with the right and with the wrong lag/lead word of the expected power
// factor. In the band: a correct site gets no fault; a confident finding is the truth; an
// ambiguous one lists it; the right power factor only narrows; where two clamps read one current
// that only the site's own placement explains so simply, it is the likely one. Every failure
// prints its seed and site; WIRING_SEED=n runs that one site.
TEST(WiringCheck, RandomSites) {
    std::uint32_t first = 1, count = 4000;
    if (const char* one = std::getenv("WIRING_SEED")) {
        first = std::uint32_t(std::strtoul(one, nullptr, 10));
        count = 1;
    }
    struct Figures {
        int correct = 0, falseAlarms = 0, coincidences = 0, told = 0, toldWrong = 0,
            tellAmbiguous = 0, tellLikely = 0, decided = 0, decidedRight = 0, longest = 0,
            longestLine = 0;
    };
    std::map<std::string, Figures> figures;
    int failures = 0;
    for (std::uint32_t seed = first; seed < first + count && failures < 10; ++seed) {
        std::mt19937 rng(seed);
        const RandomSite r = randomSite(rng);
        const Site& site = r.site;
        const NumericReply reply = decodeReply(frame(site, rng));
        const WiringCheck plain = checkWiring(reply);
        const std::vector<Said> truth = expected(site);
        Figures& f = figures[wiringName(site.wiring)];
        auto fail = [&](const char* what, const WiringCheck& check) {
            ++failures;
            ADD_FAILURE() << what << "\n  seed " << seed << ": " << describe(r) << "\n  "
                          << check.texts().join("\n  ").toStdString()
                          << "\n  unaided: " << plain.texts().join("\n  ").toStdString();
        };
        for (const Finding& g : plain.findings) {
            const QStringList lines = g.text.split(u'\n');
            f.longest = std::max(f.longest, words(lines.front()));
            for (const QString& line : lines.mid(1)) {
                f.longestLine = std::max(f.longestLine, words(line));
            }
        }
        // A clamp reading too little to place is said so, and its own place left open.
        if (!r.inBand || tooSmallToPlace(site)) continue;

        const Outcome got = outcome(plain);
        const Finding* ambiguity = findingOf(plain, FindingKind::clampsAmbiguous);
        // Every placement that reproduces the currents with each phase's load in the band: where
        // the correct one is among them, nothing in the reply tells the site from a correct one.
        std::set<std::vector<Said>> readable{truth};
        for (const Explanation& e : explanations(site, 49.5)) readable.insert(e.findings);
        const bool readsAsCorrect = readable.contains({});
        // Said as correct: where the site is not, all clamps one place round and turned read
        // exactly so at a load 60 degrees away, and the note names them.
        auto correctAsTwin = [&](const WiringCheck& check) {
            const Finding* note = findingOf(check, FindingKind::loadAngle);
            return note && std::ranges::any_of(note->candidates, [&](const ClampCandidate& c) {
                       return faultsSaid(c.findings) == truth;
                   });
        };
        if (truth.empty()) {
            ++f.correct;
            const bool chance = chanceTell(site);
            f.coincidences += chance;
            if (chance ? !got.contains({}) : !faultsSaid(plain).empty()) {
                ++f.falseAlarms;
                fail("a correct site told a fault", plain);
            }
        } else if (undecided(plain)) {
            fail("a site in the band left undecided", plain);
        } else if (ambiguous(plain) ? !got.contains(truth)
                                    : faultsSaid(plain) != truth &&
                                          !(faultsSaid(plain).empty() &&
                                            (readsAsCorrect || correctAsTwin(plain)))) {
            fail("the truth not said", plain);
        }
        if (ambiguity && sharedConductor(site) && leadsCorrect(site)) {
            ++f.tellAmbiguous;
            f.tellLikely += !ambiguity->oneCurrent.empty() && likelyAnswer(plain) == truth;
        }
        if (leadsCorrect(site) && tellDecides(site, truth)) {
            ++f.decided;
            const bool right =
                likelyAnswer(plain) == truth && (!ambiguity || !ambiguity->oneCurrent.empty());
            f.decidedRight += right;
            if (!right) fail("the tell decides, yet the likely answer is not the truth", plain);
        }

        // The expected power factor of the site's common load, with the right lag/lead word.
        const double angle = site.loadAngleDeg;
        const WiringExpectation right{std::cos(angle * SiteModel::kRad), angle < 0};
        // Where the clamps read only phases with loads of their own, the site's power factor is
        // no phase's the check can see: right for the site, wrong for what it reads.
        const WiringCheck told = checkWiring(reply, right);
        const bool seen = !leadsCorrect(site) || readsNearLoad(site, angle);
        f.told += seen;
        const Outcome narrowed = outcome(told);
        if (!seen) {
            if (!ambiguous(told) && !undecided(told) && !readable.contains(faultsSaid(told)))
                fail("the expected power factor makes a finding that does not fit the currents",
                     told);
        } else if (undecided(told)) {
            fail("the right power factor leaves the clamps undecided", told);
        } else if (!ambiguous(told) && faultsSaid(told) != truth &&
                   !(faultsSaid(told).empty() && (readsAsCorrect || correctAsTwin(told)))) {
            ++f.toldWrong;
            fail("the right power factor makes a wrong finding", told);
        } else if (ambiguous(plain) ? !std::ranges::includes(got, narrowed) : narrowed != got) {
            fail("the right power factor adds to what is said", told);
        }

        // The wrong lag/lead word: a correct site is still correct, and a finding is one that
        // reproduces the currents.
        if (std::fabs(angle) < 10) continue;
        const WiringExpectation wrong{right.powerFactor, !right.leading};
        const WiringCheck misled = checkWiring(reply, wrong);
        // A correct site is no more told a fault than without the word, though the clamps may
        // be left unplaced; a finding is one that fits the currents, or the one said without it.
        if (truth.empty() && !chanceTell(site) && !undecided(misled) &&
            (ambiguous(misled) ? !outcome(misled).contains({}) : !faultsSaid(misled).empty()))
            fail("a correct site told a fault for the wrong lag/lead word", misled);
        if (!chanceTell(site) && !ambiguous(misled) && !undecided(misled) &&
            !readable.contains(faultsSaid(misled)) &&
            (ambiguous(plain) || faultsSaid(misled) != faultsSaid(plain)))
            fail("the wrong lag/lead word makes a finding that does not fit the currents", misled);
    }
    for (const auto& [wiring, f] : figures)
        std::printf(
            "%-6s correct in band: %d, %d false alarms (%d with two clamps reading one current by "
            "chance); right power factor: %d sites, %d wrong findings; most likely names the "
            "truth in %d of %d ambiguous findings with the tell; the tell decides %d, right %d; "
            "longest finding %d words, list line %d words\n",
            wiring.c_str(), f.correct, f.falseAlarms, f.coincidences, f.told, f.toldWrong,
            f.tellLikely, f.tellAmbiguous, f.decided, f.decidedRight, f.longest, f.longestLine);
    for (const auto& [wiring, f] : figures) {
        EXPECT_LE(f.longest, 45) << wiring;
        EXPECT_LE(f.longestLine, 30) << wiring;
    }
}

}  // namespace

namespace {

// An empty (OL) cell is no value at all: said as OL, and the other phases judged among
// themselves, never as missing beside it or too small to place.
TEST(WiringCheck, AnOlCellIsAbsent) {
    using K = FindingKind;
    std::mt19937 rng(12);
    for (const WiringCode wiring : {wiring3L1N, wiring3L})
        for (const bool voltage : {true, false})
            for (const bool reversed : {false, true}) {
                SCOPED_TRACE(testing::Message() << wiringName(wiring) << (voltage ? " U" : " I")
                                                << (reversed ? " I2 reversed" : ""));
                // Near unity power factor: no other placement reads as a turned clamp.
                Site site{.wiring = wiring, .loadAngleDeg = 5};
                site.clamps[1].reversed = reversed;
                NumericReply reply = decodeReply(frame(site, rng));
                // Three-wire measures no U2 or I2: its third phase reads OL there.
                const int ol = wiring == wiring3L ? 3 : 2;
                const Reading cell = voltage ? (ol == 3 ? rdU3 : rdU2) : (ol == 3 ? rdI3 : rdI2);
                reply.value[cell].reset();
                const WiringCheck check = checkWiring(reply);
                ASSERT_FALSE(check.findings.empty());
                const Finding& said = check.findings.front();
                EXPECT_EQ(said.kind, voltage ? K::voltageReadsOl : K::currentReadsOl);
                EXPECT_EQ(said.phases, std::vector{ol});
                EXPECT_TRUE(said.text.startsWith(readingName(cell, wiring) + " reads OL"))
                    << said.text.toStdString();
                std::vector<Said> rest = faultsSaid(
                    std::vector<Finding>(check.findings.begin() + 1, check.findings.end()));
                // A reversed I2 is the one fault; with its current OL, its power still says
                // that it runs backwards.
                std::vector<Said> want;
                if (reversed && wiring == wiring3L1N)
                    want = {voltage ? Said{K::clampReversed, {2}, {}, true}
                                    : Said{K::powerNegative, {2}, {}, false}};
                EXPECT_EQ(rest, want) << check.texts().join(" | ").toStdString();
            }
}

}  // namespace

namespace {

// Phases 1 and 3 lagging 30 degrees, phase 2 leading 30 (its own capacitive load), and I3
// turned: I2 and I3 then read one current by chance, and I2 moved and turned onto phase 3
// meets a load lagging 30 in every phase. Told that load, the site's own placement stays among
// those said; nothing is said for sure that the site does not have.
TEST(WiringCheck, APhaseWithALoadOfItsOwnStaysPossibleWhenTold) {
    std::mt19937 rng(34);
    Site site{.wiring = wiring3L1N, .loadAngleDeg = 30, .angleOffset = {0, -60, 0}};
    site.clamps[2].reversed = true;
    const NumericReply reply = decodeReply(frame(site, rng));
    for (const auto& told : {WiringExpectation{}, *expectedPowerFactor("0.866lag")}) {
        const WiringCheck check = checkWiring(reply, told);
        SCOPED_TRACE(check.texts().join(" | ").toStdString());
        ASSERT_EQ(kinds(check), std::vector{FindingKind::clampsAmbiguous});
        EXPECT_TRUE(outcome(check).contains(expected(site)));
    }
}

}  // namespace

namespace {

// The simulator's site with I2 turned reads as two placements at much the same load; told that
// load, the turned clamp is still among those said, never "cannot be placed".
TEST(WiringCheck, TheSimulatorsTurnedClampToldItsLoad) {
    const Sim::InstrumentModel model({.miswire = Sim::Miswire::reversedI2});
    for (double second : {0.0, 30.0, 61.0}) {
        const Sim::Frame f = model.liveFrame(wiring3L1N, second);
        RecBuffer rec{};
        std::copy(f.begin(), f.end(), rec.begin());
        for (const char* pf : {"0.95lag", "1", "0.9lag"}) {
            const WiringCheck told = checkWiring(decodeReply(rec), *expectedPowerFactor(pf));
            SCOPED_TRACE(testing::Message() << pf << " at " << second
                                            << " s: " << told.texts().join(" | ").toStdString());
            EXPECT_TRUE(outcome(told).contains({{FindingKind::clampReversed, {2}, {}, true}}));
        }
    }
}

}  // namespace
