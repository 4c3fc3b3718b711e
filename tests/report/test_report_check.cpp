// SPDX-License-Identifier: GPL-3.0-or-later
// The report runs the wiring check on far fewer rows than the log holds; over the simulated
// instrument's noisy readings, with miswired stretches and a mixed load, each finding still
// first and last appears on the rows a check of every row gives, and every row keeps its own
// unbalance.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "EveryRowFindings.h"
#include "SyntheticLog.h"
#include "meas/WiringCheck.h"
#include "report/SiteReport.h"

using namespace Synthetic;

namespace {

NumericReply noisy(Sim::Miswire miswire, Sim::Load load, double second) {
    const Sim::Frame frame = Sim::InstrumentModel({.miswire = miswire, .load = load})
                                 .liveFrame(MeasFrame::wiring3L1N, second);
    RecBuffer rec{};
    std::copy(frame.begin(), frame.end(), rec.begin());
    return decodeReply(rec);
}

// "kind first last rows" of each finding of a check of every row.
QStringList everyRowFindingTexts(const QString& path) {
    const auto found = everyRowFindings(path);
    EXPECT_TRUE(found) << "unreadable: " << path.toStdString();
    QStringList out;
    for (const RowFinding& f : found.value_or(std::vector<RowFinding>{}))
        out << QStringLiteral("%1 %2 %3 %4").arg(f.kind, f.first, f.last).arg(f.rows);
    return out;
}

TEST(ReportWiringCheck, FewerChecksFindWhatACheckOfEveryRowFinds) {
    QTemporaryDir dir;
    const QString path = dir.filePath("noisy.csv");
    const std::int64_t start = utc(2026, 3, 2, 10, 0, 3600);
    {
        Writer log(path);
        // Two hours at 1 s: a mixed load, clamp I2 reversed for a while, then lead U3 missing.
        for (int s = 0; s < 7200; ++s) {
            const Sim::Miswire miswire = s >= 1234 && s < 2345   ? Sim::Miswire::reversedI2
                                         : s >= 4321 && s < 4400 ? Sim::Miswire::missingU3
                                                                 : Sim::Miswire::none;
            log.row(start + s * kSecond, 3600, tail(noisy(miswire, Sim::Load::mixed, s)));
        }
    }
    const Report::ReportResult result = Report::makeReport({path}, {});
    ASSERT_TRUE(result.report) << result.error.toStdString();
    QStringList reported;
    for (const Report::FindingSeen& f : result.report->findings)
        reported << QStringLiteral("%1 %2 %3 %4")
                        .arg(f.kind, Report::isoText(f.first), Report::isoText(f.last))
                        .arg(f.rows);
    const QStringList every = everyRowFindingTexts(path);
    EXPECT_GE(every.size(), 2);
    EXPECT_EQ(reported, every);
}

}  // namespace
