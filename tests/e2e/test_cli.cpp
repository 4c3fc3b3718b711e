// korvane-cli against korvane-sim: the files download and export write hold
// what the window would show, and no file is ever overwritten. The faults
// korvane-cli reports are in test_cli_errors.cpp.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "tests/support/GridFill.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimProcess.h"

namespace {

// The file holds the texts of the grid that records 1 to n of `model` make.
void expectCsvOfRecords(const QString& csv, const Sim::InstrumentModel& model, int n) {
    ProgramState st;
    RecordGrid expected(st);
    expected.initgrid();
    layOutRecords(st, expected, model, n);
    QStringList lines;
    for (int r = 0; r < expected.rowCount(); ++r) {
        QStringList fields;
        for (int c = 1; c <= 10; ++c)
            fields << '"' + expected.text(c, r).replace('"', "\"\"") + '"';
        lines << fields.join(',');
    }
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), lines.join("\r\n") + "\r\n");
}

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
    EXPECT_EQ(run.out, "4 of 4 records\n");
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

}  // namespace
