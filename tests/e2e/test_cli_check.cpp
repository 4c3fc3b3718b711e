// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli check: the findings of every row of a live log or a records table with known
// faults, in JSON, and the live readings of a miswired simulated site.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "InstrumentModel.h"
#include "export/ReadingsCsv.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimProcess.h"

namespace {

using MeasFrame::WiringCode;
using Sim::Miswire;

NumericReply simulated(Miswire miswire, WiringCode wiring) {
    const Sim::Frame frame = Sim::InstrumentModel({.miswire = miswire}).liveFrame(wiring, 5);
    RecBuffer rec{};
    std::copy(frame.begin(), frame.end(), rec.begin());
    return decodeReply(rec);
}

// "kind:phases" of each finding of one JSON line, e.g. "clamp_reversed:2".
QStringList kindsOf(const QJsonObject& line) {
    QStringList out;
    for (const QJsonValue f : line["findings"].toArray()) {
        QStringList phases;
        for (const QJsonValue p : f["phases"].toArray()) phases << QString::number(p.toInt());
        out << f["kind"].toString() + ":" + phases.join(',');
    }
    return out;
}

std::vector<QJsonObject> jsonLines(const QString& out) {
    std::vector<QJsonObject> lines;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        lines.push_back(QJsonDocument::fromJson(line.toUtf8()).object());
    return lines;
}

const struct {
    Miswire miswire;
    WiringCode wiring;
    QStringList kinds;
} kRows[] = {
    {Miswire::none, MeasFrame::wiring3L1N, {}},
    // I2 turned reads also as I2 and I3 moved at much the same load: equally possible.
    {Miswire::reversedI2, MeasFrame::wiring3L1N, {"clamps_ambiguous:"}},
    {Miswire::missingU3, MeasFrame::wiring3L, {"voltage_missing:3"}},
    {Miswire::swappedU2U3, MeasFrame::wiring3L1N, {"voltage_sequence_inverse:"}},
};

TEST(CliCheck, EveryRowOfALiveLogAndARecordsTable) {
    QTemporaryDir dir;
    const QString log = dir.filePath("live.csv"), table = dir.filePath("table.csv");
    QFile logFile(log), tableFile(table);
    ASSERT_TRUE(logFile.open(QIODevice::WriteOnly) && tableFile.open(QIODevice::WriteOnly));
    logFile.write(ReadingsCsv::liveHeader());
    tableFile.write(ReadingsCsv::tableHeader());
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    int n = 0;
    for (const auto& row : kRows) {
        const NumericReply reply = simulated(row.miswire, row.wiring);
        logFile.write(ReadingsCsv::liveRow(t0.addSecs(n), reply));
        tableFile.write(ReadingsCsv::tableRow(n + 1, reply));
        ++n;
    }
    logFile.close();
    tableFile.close();

    for (const QString& file : {log, table}) {
        SCOPED_TRACE(file.toStdString());
        const ProgramRun run = runProgram(KORVANE_CLI, {"check", "--log", file, "--json"});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const auto lines = jsonLines(run.out);
        ASSERT_EQ(lines.size(), std::size(kRows));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(kindsOf(lines[i]), kRows[i].kinds);
            EXPECT_EQ(lines[i]["wiring"].toString(), MeasFrame::wiringName(kRows[i].wiring));
            // Two voltage leads swapped: no ratio over the wrong sequence, and why not.
            const bool inverse = kRows[i].miswire == Miswire::swappedU2U3;
            EXPECT_EQ(lines[i]["voltage_u2_percent"].isDouble(), !inverse);
            EXPECT_EQ(lines[i]["voltage_unbalance_reason"],
                      inverse ? QJsonValue("not meaningful until the sequence is corrected")
                              : QJsonValue());
            EXPECT_TRUE(lines[i]["current_u2_percent"].isDouble());
            EXPECT_TRUE(lines[i]["current_unbalance_reason"].isNull());
            // Three-wire measures no zero sequence.
            EXPECT_EQ(lines[i]["voltage_u0_percent"].isNull(),
                      inverse || kRows[i].wiring == MeasFrame::wiring3L);
        }
        // Nothing makes one placement likelier: none is given as likely, the fewest clamps
        // touched first.
        const QJsonValue alike = lines[1]["findings"][0];
        EXPECT_TRUE(alike["likely"].isNull());
        const QJsonValue first = alike["candidates"][0]["findings"][0];
        EXPECT_EQ(first["kind"], "clamp_reversed");
        EXPECT_EQ(first["phases"].toArray(), QJsonArray{2});
        EXPECT_EQ(alike["alternatives"].toArray().size(), alike["candidates"].toArray().size());
        if (file == table) {
            EXPECT_EQ(lines[1]["record"].toInt(), 2);
        } else {
            EXPECT_EQ(lines[1]["time"].toString(), ReadingsCsv::isoTime(t0.addSecs(1)));
        }
    }

    const ProgramRun words = runProgram(KORVANE_CLI, {"check", "--log", log});
    // The placements listed under their finding, one a line.
    EXPECT_TRUE(
        words.out.contains("  - Equally possible, at much the same load: look at the "
                           "clamps named.\n"));
    EXPECT_TRUE(words.out.contains("): I2 turned round\n    \u2013 a load "))
        << words.out.toStdString();
    EXPECT_TRUE(words.out.contains("  No wiring fault found.\n"));
    EXPECT_TRUE(words.out.contains(
        "  voltage unbalance not meaningful until the sequence is corrected; current u2 "))
        << words.out.toStdString();
    EXPECT_TRUE(words.out.contains(" (EN 50160: 2 %), u0 "));

    const ProgramRun foreign = runProgram(KORVANE_CLI, {"check", "--log", KORVANE_CLI});
    EXPECT_EQ(foreign.exitCode, 2);
    for (const char* pf : {"1.5", "nan", "inf"}) {
        const ProgramRun badPf =
            runProgram(KORVANE_CLI, {"check", "--log", log, "--expect-pf", pf});
        EXPECT_EQ(badPf.exitCode, 2) << pf;
        EXPECT_TRUE(badPf.err.contains("--expect-pf takes a power factor from 0.5 to 1")) << pf;
    }

    // A closed standard output: check stops and says so, as live does.
    const ProgramRun told =
        runProgram("sh", {"-c", "exec 1>&-; exec \"$0\" check --log \"$1\"", KORVANE_CLI, log});
    EXPECT_EQ(told.exitCode, 1);
    EXPECT_TRUE(told.err.contains("standard output was closed; check stopped"))
        << told.err.toStdString();
    // A full disk is told as such.
    const ProgramRun full =
        runProgram("sh", {"-c", "exec \"$0\" check --log \"$1\" > /dev/full", KORVANE_CLI, log});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_TRUE(full.err.contains("the disk that standard output goes to is full; check stopped"))
        << full.err.toStdString();
}

// korvane-sim's miswires, loads and load angle through the pseudo-terminal, as a user would
// try them.
TEST(CliCheck, LiveReadingsOfMiswiredSites) {
    const struct {
        QStringList simArgs;
        const char* wiring;
        QStringList kinds;
        QStringList checkArgs = {};
        const char* likely = "";  // clamps_ambiguous: the likely placement's first finding
    } cases[] = {
        // I1 on L2 reads also as I1 turned with phase 1 leading; I1 and I2 reading one current
        // make the clamp on L2 the likely one.
        {{"--miswire", "I1-on-L2"}, "3L-1N", {"clamps_ambiguous:"}, {}, "clamp_on_conductor"},
        {{"--miswire", "swapped-U1-N", "--load", "unbalanced"}, "3L-1N", {"voltage_on_neutral:1"}},
        {{"--miswire", "open-U2", "--load", "line-to-line", "--load-angle", "40"},
         "3L",
         {"common_lead_open:1,3"}},
        // A motor at power factor 0.71, correctly wired: the load angle is told, no fault.
        {{"--load", "balanced", "--load-angle", "45"}, "3L-1N", {"load_angle:"}},
        // I1 on L2 at a load lagging 40 degrees reads as I1 turned with phase 1 leading 20, and
        // as I2 and I3 moved and I1 turned at a load leading 20: all are offered, the clamp on
        // L2 the likely one. The expected power factor, lagging, drops the one that puts no
        // phase near it; a phase with a load of its own stays possible.
        {{"--miswire", "I1-on-L2", "--load", "balanced", "--load-angle", "40"},
         "3L-1N",
         {"clamps_ambiguous:"},
         {},
         "clamp_on_conductor"},
        {{"--miswire", "I1-on-L2", "--load", "balanced", "--load-angle", "40"},
         "3L-1N",
         {"clamps_ambiguous:"},
         {"--expect-pf", "0.77lag"},
         "clamp_on_conductor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.simArgs.join(' ').toStdString());
        SimProcess sim{c.simArgs};
        ASSERT_FALSE(sim.device().isEmpty()) << "korvane-sim did not start";
        const ProgramRun run =
            runProgram(KORVANE_CLI, QStringList{"check", "--port", sim.device(), "--timeout", "10",
                                                "--wiring", c.wiring, "--count", "1", "--json"} +
                                        c.checkArgs);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const auto lines = jsonLines(run.out);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(kindsOf(lines[0]), c.kinds);
        for (const QJsonValue f : lines[0]["findings"].toArray())
            if (f["kind"] == "clamps_ambiguous") {
                const QJsonObject likely = f["likely"].toObject();
                const QJsonArray alternatives = f["alternatives"].toArray();
                ASSERT_GE(alternatives.size(), 1);
                EXPECT_EQ(f["candidates"].toArray().size(), alternatives.size() + 1);
                EXPECT_EQ(likely["findings"][0]["kind"].toString(), QLatin1String(c.likely));
                EXPECT_EQ(likely["findings"][0]["phases"].toArray(), QJsonArray{1});
            }
        EXPECT_FALSE(lines[0]["time"].toString().isEmpty());
    }
    // A found instrument that cannot be told of is no result of scan.
    SimProcess sim{{}};
    ASSERT_FALSE(sim.device().isEmpty()) << "korvane-sim did not start";
    const ProgramRun scan =
        runProgram("sh", {"-c", "exec \"$0\" scan --port \"$1\" --timeout 10 > /dev/full",
                          KORVANE_CLI, sim.device()});
    EXPECT_EQ(scan.exitCode, 1);
    EXPECT_TRUE(scan.err.contains("is full; scan stopped")) << scan.err.toStdString();
    const ProgramRun badAngle =
        runProgram(qEnvironmentVariable("KORVANE_SIM"), {"--load-angle", "120"});
    EXPECT_EQ(badAngle.exitCode, 2);
}

}  // namespace
