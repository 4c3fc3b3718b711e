// SPDX-License-Identifier: GPL-3.0-or-later
// The report runs the wiring check on far fewer rows than the log holds; over the simulated
// instrument's noisy readings, with miswired stretches and a mixed load, each finding still
// first and last appears on the rows a check of every row gives, and every row keeps its own
// unbalance.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <map>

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

// "kind first last rows" of each finding, keyed as the report keys them.
QStringList everyRowFindings(const QString& path) {
    Report::LogReader reader;
    EXPECT_TRUE(reader.open({path}).isEmpty());
    struct Seen {
        QString kind, first, last;
        qint64 rows = 0;
    };
    std::map<std::uint64_t, Seen> seen;
    std::vector<std::uint64_t> order;
    Report::LogRow row;
    while (reader.next(row)) {
        for (const Finding& f : checkWiring(row.reply).findings) {
            const std::uint64_t key = Report::findingKey(f);
            const QString at = Report::isoText(row.time);
            const auto [it, isNew] =
                seen.try_emplace(key, Seen{QString::fromLatin1(findingKindName(f.kind)), at, at});
            if (isNew) order.push_back(key);
            it->second.last = at;
            ++it->second.rows;
        }
    }
    QStringList out;
    for (std::uint64_t key : order) {
        const Seen& s = seen[key];
        out << QStringLiteral("%1 %2 %3 %4").arg(s.kind, s.first, s.last).arg(s.rows);
    }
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
    const QStringList every = everyRowFindings(path);
    EXPECT_GE(every.size(), 2);
    EXPECT_EQ(reported, every);
}

}  // namespace
