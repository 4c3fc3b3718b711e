// SPDX-License-Identifier: GPL-3.0-or-later
// The agent's energy counters: a known power profile integrated within 0.1 %, imports and
// exports apart, nothing for a gap, and the counts on disk as they were.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>
#include <functional>

#include "agent/Energy.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const QDateTime kStart(QDate(2026, 12, 16), QTime(8, 0), QTimeZone::utc());

// A reading as the instrument sends it: four decimals of kW and kvar.
NumericReply powers(double pt, double qt, std::uint8_t wiring = MeasFrame::wiring3L1N) {
    NumericReply reply;
    reply.wiring = wiring;
    reply.value[rdPT] = Decimal{std::llround(pt * 1e4), 4};
    reply.value[rdQT] = Decimal{std::llround(qt * 1e4), 4};
    return reply;
}

// The exact integral of max(f, 0) and max(-f, 0) over [from, to] seconds, in hours, by a
// fine midpoint sum of the continuous profile (not the instrument's samples).
std::array<double, 2> exactly(const std::function<double(double)>& f, double from, double to) {
    const double step = 0.001;
    std::array<double, 2> area{};
    for (double t = from + step / 2; t < to; t += step) {
        const double v = f(t);
        area[v >= 0 ? 0 : 1] += std::fabs(v) * step / 3600;
    }
    return area;
}

// An hour of a load that swings between import and export (10 kW about 4 kW, a 10-minute
// period) and a reactive power that changes sign, read every second. The readings between
// 1000 s and 1060 s are missing, the port is lost at 2000 s and PT is over range at 3000 s:
// none of these intervals counts.
TEST(EnergyMeter, IntegratesAKnownProfileWithinAThousandthAndSkipsTheGaps) {
    const auto p = [](double t) { return 4 + 10 * std::sin(2 * kPi * t / 600); };
    const auto q = [](double t) { return 3 * std::cos(2 * kPi * t / 900); };
    EnergyMeter meter;
    for (int t = 0; t <= 3600; ++t) {
        if (t > 1000 && t < 1060) continue;
        if (t == 2000) meter.interrupt();
        NumericReply reply = powers(p(t), q(t));
        if (t == 3000) reply.value[rdPT].reset();
        meter.add(kStart.addSecs(t), reply);
    }
    std::array<double, 2> pt{}, qt{};
    const double counted[][2] = {{0, 1000}, {1060, 1999}, {2000, 3600}};
    for (const auto& [from, to] : counted) {
        const auto ptPart = exactly(p, from, to), qtPart = exactly(q, from, to);
        for (int i = 0; i < 2; ++i) {
            pt[i] += ptPart[i];
            qt[i] += qtPart[i];
        }
    }
    const auto overRange = exactly(p, 2999, 3001);
    for (int i = 0; i < 2; ++i) pt[i] -= overRange[i];
    const EnergyTotals& totals = meter.totals();
    EXPECT_NEAR(totals.importKwh, pt[0], pt[0] * 1e-3);
    EXPECT_NEAR(totals.exportKwh, pt[1], pt[1] * 1e-3);
    EXPECT_NEAR(totals.reactiveKvarh, qt[0] + qt[1], (qt[0] + qt[1]) * 1e-3);
    // The profile does export: both counters hold a real share.
    EXPECT_GT(totals.exportKwh, 0.5);
    EXPECT_GT(totals.importKwh, 4.0);
}

// One interval between two readings: each side of zero to its own counter, a gap longer
// than the limit or a clock that went back adds nothing; three-wire has PT and QT too.
TEST(EnergyMeter, OneIntervalByCase) {
    const struct {
        const char* what;
        double pt0, pt1, qt0, qt1;
        qint64 ms;
        std::uint8_t wiring;
        EnergyTotals expected;
    } cases[] = {
        {"import", 2, 4, 0, 0, 3600, MeasFrame::wiring3L1N, {3e-3, 0, 0}},
        {"export", -2, -4, 0, 0, 3600, MeasFrame::wiring3L1N, {0, 3e-3, 0}},
        // 4 down to -4: half an interval each way, a triangle of 4 x 0.5 / 2 each.
        {"through zero", 4, -4, 0, 0, 3600, MeasFrame::wiring3L1N, {1e-3, 1e-3, 0}},
        {"from zero", 0, -4, 0, 0, 3600, MeasFrame::wiring3L1N, {0, 2e-3, 0}},
        {"reactive both ways", 0, 0, 2, -2, 3600, MeasFrame::wiring3L1N, {0, 0, 1e-3}},
        {"three-wire", 2, 4, -1, -1, 3600, MeasFrame::wiring3L, {3e-3, 0, 1e-3}},
        {"at the limit", 3.6, 3.6, 0, 0, Energy::kMaxGapMs, MeasFrame::wiring3L1N, {5e-3, 0, 0}},
        {"a gap", 2, 4, 1, 1, Energy::kMaxGapMs + 1, MeasFrame::wiring3L1N, {}},
        {"time went back", 2, 4, 1, 1, -1000, MeasFrame::wiring3L1N, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EnergyMeter meter;
        meter.add(kStart, powers(c.pt0, c.qt0, c.wiring));
        meter.add(kStart.addMSecs(c.ms), powers(c.pt1, c.qt1, c.wiring));
        EXPECT_NEAR(meter.totals().importKwh, c.expected.importKwh, 1e-12);
        EXPECT_NEAR(meter.totals().exportKwh, c.expected.exportKwh, 1e-12);
        EXPECT_NEAR(meter.totals().reactiveKvarh, c.expected.reactiveKvarh, 1e-12);
    }
}

// A counter is published with four decimals and never reads lower than before.
TEST(EnergyMeter, TextNeverGoesDown) {
    EXPECT_EQ(Energy::text(0), "0.0000");
    EXPECT_EQ(Energy::text(12.34567), "12.3457");
    double total = 0;
    QByteArray last = Energy::text(total);
    for (int i = 0; i < 10000; ++i) {
        total += 1.0 / 7200;
        const QByteArray now = Energy::text(total);
        ASSERT_GE(now.toDouble(), last.toDouble());
        last = now;
    }
}

// Counts come back from their file bit for bit, also after many writes and from a new store;
// a missing file is a start from zero; a record torn by a power cut leaves the one before;
// a damaged file is named.
TEST(EnergyStore, KeepsTheCountsExactlyAndNamesADamagedFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("m.energy");
    EnergyTotals read{7, 7, 7};
    EXPECT_EQ(EnergyStore(path).load(read), "");
    EXPECT_EQ(read, (EnergyTotals{7, 7, 7}));

    EnergyTotals totals{1.0 / 3, 1e-9, 123456.789012345};
    EnergyTotals older;
    {
        EnergyStore store(path);
        for (int i = 0; i < 5; ++i) {
            totals.importKwh += 1.0 / 7;
            ASSERT_EQ(store.save(totals), "");
        }
    }
    ASSERT_EQ(EnergyStore(path).load(read), "");
    EXPECT_EQ(read, totals);
    {
        // A store that read the file goes on from its newest record.
        EnergyStore store(path);
        ASSERT_EQ(store.load(read), "");
        older = totals;
        totals.exportKwh = 2;
        ASSERT_EQ(store.save(totals), "");
    }
    ASSERT_EQ(EnergyStore(path).load(read), "");
    EXPECT_EQ(read, totals);

    // A tear in the newest record leaves the one before, one in the older leaves the newest.
    QList<EnergyTotals> afterTear;
    for (int slot = 0; slot < 2; ++slot) {
        const QString copy = dir.filePath(QStringLiteral("torn%1.energy").arg(slot));
        ASSERT_TRUE(QFile::copy(path, copy));
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(slot * EnergyStore::kSlotBytes + 40);
        file.write("9999");
        file.close();
        EnergyTotals got{};
        ASSERT_EQ(EnergyStore(copy).load(got), "");
        afterTear << got;
    }
    EXPECT_TRUE(afterTear.contains(totals));
    EXPECT_TRUE(afterTear.contains(older));

    for (const QByteArray& damaged :
         {QByteArray("energy_import 1\n"), QByteArray(300, '\0'),
          QByteArray("korvane-energy 1 1 1 1 0\n").leftJustified(EnergyStore::kSlotBytes, ' ')}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        EnergyTotals kept{7, 7, 7};
        const QString why = EnergyStore(path).load(kept);
        EXPECT_TRUE(why.contains(path)) << why.toStdString();
        EXPECT_EQ(kept, (EnergyTotals{7, 7, 7}));
    }
    const QString why = EnergyStore(dir.filePath("no/such/dir/m.energy")).save(totals);
    EXPECT_TRUE(why.contains("cannot write")) << why.toStdString();
}

}  // namespace
