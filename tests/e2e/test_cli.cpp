// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli against korvane-sim: the files download and export write hold
// what the window would show, and no file is ever overwritten. The faults
// korvane-cli reports are in test_cli_errors.cpp.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/support/GridFill.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/SimProcess.h"

namespace {

class CliRecords : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(sim.device().isEmpty()) << "korvane-sim did not start"; }
    ProgramRun cli(const QString& command, const QStringList& args) {
        return runProgram(KORVANE_CLI,
                          QStringList{command, "--port", sim.device(), "--timeout", "10"} + args);
    }

    SimProcess sim{{"--records", "4", "--seed", "9", "--drop-every", "5"}};
    QTemporaryDir dir;
};

TEST_F(CliRecords, DownloadWritesTheGridAsCsv) {
    const QString csv = dir.filePath("records.csv");
    const ProgramRun run = cli("download", {"--csv", csv});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Reply 5, record 2's, is dropped: one request is repeated.
    EXPECT_EQ(run.out, "Download successful. 1 request repeated.\n4 of 4 records\n");
    EXPECT_TRUE(run.err.contains("4/4 records"));

    expectCsvOfRecords(csv, Sim::InstrumentModel({4, 9, 1}), 4);

    const ProgramRun again = cli("download", {"--csv", csv});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_TRUE(again.err.contains("already exists"));
}

TEST(CliSlowInstrument, DownloadKeepsEveryRecordInItsPlace) {
    // Replies slower than the 100 ms before record 1 is asked for.
    SimProcess slow({"--records", "3", "--seed", "4", "--turnaround", "150"});
    ASSERT_FALSE(slow.device().isEmpty());
    QTemporaryDir dir;
    const QString csv = dir.filePath("slow.csv");
    const ProgramRun run =
        runProgram(KORVANE_CLI, {"download", "--port", slow.device(), "--csv", csv});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    expectCsvOfRecords(csv, Sim::InstrumentModel({3, 4, 1}), 3);
}

TEST_F(CliRecords, ExportSavesTheLiveReadings) {
    const QString xlsx = dir.filePath("live.xlsx");
    const ProgramRun run = cli("export", {"--wiring", "3L", "--xlsx", xlsx});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed(), xlsx);
    EXPECT_TRUE(QFile::exists(xlsx));
    EXPECT_EQ(cli("export", {"--wiring", "2L"}).exitCode, 2);
}

// The number N of a final "N of M records".
int recordsFetched(const QString& out) {
    return out.section('\n', -2, -2).section(' ', 0, 0).toInt();
}

// A download that ends early, the port lost, the program stopped or its terminal closed: it says
// how far it came, and its file holds whole rows of the records that came.
TEST(CliDownloadEnds, OnALostPortOrASignalWithTheRecordsSoFar) {
    struct Case {
        const char* name;
        int signal;  // 0: the instrument is unplugged
        int exitCode;
        const char* why;
    } cases[] = {
        {"unplugged", 0, 1, " was lost at "},
        {"SIGINT", SIGINT, 130, "interrupted"},
        {"SIGTERM", SIGTERM, 143, "terminated (SIGTERM)"},
        {"SIGHUP (the terminal closed)", SIGHUP, 129, "the terminal closed (SIGHUP)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("instrument");
        SimProcess sim({"--records", "40", "--paced", "--seed", "3", "--link", path});
        ASSERT_FALSE(sim.device().isEmpty());
        QTemporaryDir files;
        const QString csv = files.filePath("records.csv");
        RunningProgram cli(KORVANE_CLI, {"download", "--port", path, "--csv", csv});
        ASSERT_TRUE(cli.waitForErr("3/40 records"));
        if (c.signal == 0)
            sim.unplugAndReplug();
        else
            cli.signal(c.signal);
        const ProgramRun run = cli.finish();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        const int fetched = recordsFetched(run.out);
        EXPECT_GE(fetched, 3) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(
            QStringLiteral("; the download ended at record %1 of 40").arg(fetched + 1)))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.why)) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains("Download successful."));
        expectCsvOfRecords(csv, Sim::InstrumentModel({40, 3, 1}), fetched);
        EXPECT_EQ(QDir(files.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"records.csv"})
            << "no temporary file is left";
    }
}

TEST(CliLiveUnplugged, FindsTheInstrumentAgainAndCountsOn) {
    QTemporaryDir dir;
    const QString path = dir.filePath("instrument");
    SimProcess sim({"--link", path});
    ASSERT_FALSE(sim.device().isEmpty());
    RunningProgram cli(KORVANE_CLI,
                       {"live", "--wiring", "3L", "--count", "4", "--json", "--port", path});
    ASSERT_TRUE(cli.waitForOutLines(1)) << "no reading before the unplug";
    sim.unplugAndReplug();
    ASSERT_TRUE(cli.waitForErr(path + " was lost at "));
    ASSERT_TRUE(cli.waitForErr("the instrument answers again on " + path));
    const ProgramRun run = cli.finish();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.count('\n'), 4);
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A download cut short by an unplug goes on where it stopped with --resume, and ends with the
// table a download in one go writes; against records that changed, it starts over.
TEST(CliResume, ContinuesTheTableAfterAnUnplugOrStartsOverWhenTheRecordsChanged) {
    QTemporaryDir dir;
    const QString link = dir.filePath("instrument");
    const QStringList records{"--records", "40", "--seed", "3", "--paced"};
    SimProcess sim(records + QStringList{"--link", link});
    ASSERT_FALSE(sim.device().isEmpty());
    const QString table = dir.filePath("table.csv");
    {
        RunningProgram cli(KORVANE_CLI, {"download", "--port", link, "--table", table});
        ASSERT_TRUE(cli.waitForErr("6/40 records", 30000));
        sim.unplugAndReplug();
        const ProgramRun cut = cli.finish(30000);
        ASSERT_EQ(cut.exitCode, 1) << cut.err.toStdString();
    }
    const QByteArray before = fileBytes(table);
    ASSERT_GT(before.count('\n'), 6) << before.toStdString();
    ensureApplication();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(link); }, 10000)) << "the device came back";

    const ProgramRun resumed =
        runProgram(KORVANE_CLI, {"download", "--port", link, "--table", table, "--resume"}, 60000);
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
    const QString whole = dir.filePath("whole.csv");
    ASSERT_EQ(
        runProgram(KORVANE_CLI, {"download", "--port", link, "--table", whole}, 60000).exitCode, 0);
    EXPECT_EQ(fileBytes(table), fileBytes(whole));
    EXPECT_TRUE(fileBytes(table).startsWith(before));

    SimProcess other({"--records", "40", "--seed", "4"});
    ASSERT_FALSE(other.device().isEmpty());
    const QString partial = dir.filePath("partial.csv");
    QFile::copy(table, partial);
    const ProgramRun changed = runProgram(
        KORVANE_CLI, {"download", "--port", other.device(), "--table", partial, "--resume"}, 60000);
    ASSERT_EQ(changed.exitCode, 0) << changed.err.toStdString();
    EXPECT_TRUE(changed.err.contains("the instrument's records are not those of " + partial))
        << changed.err.toStdString();
    EXPECT_EQ(fileBytes(partial), fileBytes(table)) << "the kept table is left as it was";
}

// The header and the rows of records 1 to `n` of a table.
QByteArray firstRecords(const QByteArray& table, int n) {
    qsizetype at = 0;
    for (int line = 0; line <= n; ++line) at = table.indexOf('\n', at) + 1;
    return table.left(at);
}

// A resumed download that ends before it has read the kept last record again leaves the table
// byte for byte as it was; one that ends after it has added only whole records, those of a
// download in one go. Either way it says how many records the table keeps and where --resume
// goes on, and the next --resume ends with the table of a download in one go.
TEST(CliResume, EndedBeforeOrAfterItsFirstRecordLeavesATableToContinue) {
    const QStringList records{"--records", "20", "--seed", "3", "--paced"};
    QTemporaryDir dir;
    QByteArray whole;
    {
        SimProcess sim(records);
        ASSERT_FALSE(sim.device().isEmpty());
        const QString path = dir.filePath("whole.csv");
        ASSERT_EQ(
            runProgram(KORVANE_CLI, {"download", "--port", sim.device(), "--table", path}, 60000)
                .exitCode,
            0);
        whole = fileBytes(path);
    }
    constexpr int kKept = 6;
    const QByteArray kept = firstRecords(whole, kKept);
    enum class End { silence, unplug, sigterm };
    const struct {
        const char* name;
        End end;
        // Replies before the instrument falls silent: the scan's two and the download's record
        // count, then record kKept read again and the records after it.
        int silentAfter;
        int exitCode;
        int keeps;
    } cases[] = {
        {"silence before", End::silence, 3, 1, kKept},
        {"unplug before", End::unplug, 3, 1, kKept},
        {"SIGTERM before", End::sigterm, 3, 143, kKept},
        {"silence after", End::silence, 7, 1, kKept + 3},
        {"unplug after", End::unplug, 7, 1, kKept + 3},
        {"SIGTERM after", End::sigterm, 7, 143, kKept + 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString link = dir.filePath(QStringLiteral("instrument-%1").arg(c.silentAfter));
        SimProcess sim(records + QStringList{"--link", link, "--silent-after",
                                             QString::number(c.silentAfter)});
        ASSERT_FALSE(sim.device().isEmpty());
        const QString table = dir.filePath(QStringLiteral("%1.csv").arg(c.name));
        {
            QFile file(table);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(kept);
        }
        RunningProgram cli(KORVANE_CLI, {"download", "--port", link, "--table", table, "--resume",
                                         "--timeout", "5"});
        ensureApplication();
        ASSERT_TRUE(waitUntil([&] { return sim.log().contains("silent"); }, 30000))
            << sim.log().toStdString();
        if (c.end == End::unplug) sim.unplugAndReplug();
        if (c.end == End::sigterm) cli.signal(SIGTERM);
        const ProgramRun run = cli.finish(30000);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(fileBytes(table), firstRecords(whole, c.keeps));
        EXPECT_TRUE(run.err.contains(
            QStringLiteral("%1 holds records 1 to %2; download --resume reads record %2 again")
                .arg(table)
                .arg(c.keeps)))
            << run.err.toStdString();
        EXPECT_TRUE(run.out.endsWith(QStringLiteral("%1 of 20 records\n").arg(c.keeps)))
            << run.out.toStdString();
        EXPECT_FALSE(run.err.contains("at record 1 of")) << run.err.toStdString();

        SimProcess again(records);
        ASSERT_FALSE(again.device().isEmpty());
        const ProgramRun resumed =
            runProgram(KORVANE_CLI,
                       {"download", "--port", again.device(), "--table", table, "--resume"}, 60000);
        EXPECT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
        EXPECT_EQ(fileBytes(table), whole);
    }
}

// On a line that copies, reorders and mixes in another device's frames, a download either
// writes every record exactly and exits 0, or names the record it could not confirm, writes
// the exact records before it and exits 1. Never exit 0 with a wrong cell. Giving up is the
// last resort: at most one line of the table may end a download early, and none before
// record 2 (no earlier record's reply can be mistaken for record 1's).
TEST(CliHostileLine, DownloadIsExactOrNamesTheRecordItCouldNotConfirm) {
    const QStringList faults[] = {
        {"--paced", "--duplicate-every", "1", "--duplicate-delay", "300"},
        {"--reorder-every", "3", "--foreign-every", "3", "--duplicate-every", "4",
         "--duplicate-delay", "150"},
    };
    QStringList gaveUp;
    for (const QStringList& fault : faults) {
        SCOPED_TRACE(fault.join(' ').toStdString());
        SimProcess sim(QStringList{"--records", "5", "--seed", "6"} + fault);
        ASSERT_FALSE(sim.device().isEmpty());
        QTemporaryDir dir;
        const QString csv = dir.filePath("records.csv");
        // A held reply waits for the 2 s retry: allow for a loaded machine.
        const ProgramRun run = runProgram(
            KORVANE_CLI, {"download", "--port", sim.device(), "--timeout", "30", "--csv", csv},
            120000);
        const Sim::InstrumentModel model({5, 6, 1});
        if (run.exitCode == 0) {
            EXPECT_TRUE(run.out.startsWith("Download successful.")) << run.out.toStdString();
            expectCsvOfRecords(csv, model, 5);
            continue;
        }
        ASSERT_EQ(run.exitCode, 1) << run.err.toStdString();
        const auto named =
            QRegularExpression("record (\\d+): \\d+ answers, no two agree").match(run.err);
        ASSERT_TRUE(named.hasMatch()) << run.err.toStdString();
        const int record = named.captured(1).toInt();
        gaveUp << fault.join(' ') + QStringLiteral(" at record %1").arg(record);
        EXPECT_GE(record, 2) << "gave up at record 1";
        expectCsvOfRecords(csv, model, record - 1);
    }
    EXPECT_LE(gaveUp.size(), 1) << "gave up: " << gaveUp.join("; ").toStdString();
}

}  // namespace
