// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli live against korvane-sim: the 41 readings of each reply, as
// lines or as JSON, and the way out when no instrument answers.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "meas/LiveReadings.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimProcess.h"

namespace {

ProgramRun cli(const QStringList& args) {
    return runProgram(KORVANE_CLI, QStringList{"live"} + args);
}

class CliLive : public ::testing::Test {
  protected:
    void SetUp() override {
        if (sim.device().isEmpty()) GTEST_SKIP() << "korvane-sim not available (KORVANE_SIM)";
    }
    SimProcess sim{{}};
};

TEST_F(CliLive, PrintsEveryLabelAndCaptionOfEachReply) {
    const ProgramRun run = cli({"--wiring", "3L-1N", "--count", "2", "--port", sim.device()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const QStringList replies = run.out.split("\n\n");
    ASSERT_EQ(replies.size(), 2) << run.out.toStdString();
    for (const QString& reply : replies) {
        const QStringList lines = reply.trimmed().split('\n');
        ASSERT_EQ(lines.size(), kLiveFieldCount);
        for (int i = 0; i < kLiveFieldCount; ++i)
            EXPECT_TRUE(lines[i].startsWith(QString(kLiveFields[i].label) + '\t')) << i;
        EXPECT_TRUE(lines[0].endsWith(" V")) << lines[0].toStdString();
        // Four-wire readings carry a neutral current.
        EXPECT_NE(lines[32], "DataIn\t  0.000 A");
    }
}

TEST_F(CliLive, JsonGivesOneObjectPerReplyWithTheThreeWireReadings) {
    const ProgramRun run =
        cli({"--wiring", "3L", "--count", "1", "--json", "--port", sim.device()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(run.out.endsWith('\n'));
    const QStringList lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1);

    const QJsonObject reply = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    EXPECT_EQ(reply.size(), kLiveFieldCount);
    for (const LiveField& field : kLiveFields)
        EXPECT_TRUE(reply.value(field.label).isString()) << field.label;
    // The simulator sends no neutral current for a three-wire request.
    EXPECT_EQ(reply.value("DataIn").toString(), "  0.000 A");
    EXPECT_TRUE(reply.value("DataPhase1").toString().endsWith(QString::fromUtf8("\u00b0")));
}

TEST(CliLiveErrors, NoInstrumentOrABadWiring) {
    const ProgramRun silent = cli({"--wiring", "3L", "--timeout", "1", "--port", "/dev/null"});
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_TRUE(silent.err.contains("no instrument answered within 1 s"))
        << silent.err.toStdString();
    EXPECT_TRUE(silent.out.isEmpty());

    const ProgramRun badWiring = cli({"--wiring", "4L"});
    EXPECT_EQ(badWiring.exitCode, 2);
    EXPECT_TRUE(badWiring.err.contains("--wiring 3L-1N or --wiring 3L"));
}

}  // namespace
