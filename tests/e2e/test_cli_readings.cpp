// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli writes readings as numbers: the live log, row by row, and the records table of a
// download, each checked against what the panel shows or the simulator stored.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>

#include "InstrumentModel.h"
#include "export/ReadingsCsv.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimProcess.h"

namespace {

QStringList lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList out = QString::fromUtf8(file.readAll()).split("\r\n");
    if (out.last().isEmpty()) out.removeLast();
    return out;
}

// The number a panel caption shows, written as the log writes it: no spaces or unit, mA as
// A, a leading "-" kept, nothing for "OL".
QString numberShown(QString caption) {
    caption.remove(' ');
    if (caption.contains("OL")) return {};
    const bool milli = caption.endsWith("mA");
    caption.remove(QRegularExpression("(mA|A|V|Hz|\u00B0)$"));
    if (!milli || caption.isEmpty()) return caption;
    const bool negative = caption.startsWith('-');
    QString digits = caption.mid(negative ? 1 : 0);
    const qsizetype point = digits.indexOf('.');
    const int decimals = point < 0 ? 0 : int(digits.size() - point - 1);
    digits.remove('.');
    digits = digits.rightJustified(decimals + 4, '0');
    digits.insert(digits.size() - decimals - 3, '.');
    return (negative ? "-" : "") + digits;
}

class CliReadings : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(sim.device().isEmpty()) << "korvane-sim did not start"; }
    ProgramRun cli(const QString& command, const QStringList& args) {
        return runProgram(KORVANE_CLI,
                          QStringList{command, "--port", sim.device(), "--timeout", "10"} + args);
    }

    SimProcess sim{{"--records", "5", "--seed", "11"}};
    QTemporaryDir dir;
};

TEST_F(CliReadings, LiveLogHasARowPerReplyWithThePanelsNumbers) {
    const QString csv = dir.filePath("live.csv");
    const ProgramRun run =
        cli("live", {"--wiring", "3L-1N", "--count", "3", "--json", "--csv", csv});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList replies = run.out.trimmed().split('\n');
    const QStringList rows = lines(csv);
    ASSERT_EQ(replies.size(), 3);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0],
              "time,wiring,U1 (V),U2 (V),U3 (V),I1 (A),I2 (A),I3 (A),U1U2 (deg),U2U3 (deg),"
              "U3U1 (deg),I1I2 (deg),I2I3 (deg),I3I1 (deg),U1I1 (deg),U2I2 (deg),U3I3 (deg),"
              "P1 (kW),P2 (kW),P3 (kW),Q1 (kvar),Q2 (kvar),Q3 (kvar),S1 (kVA),S2 (kVA),S3 (kVA),"
              "PT (kW),QT (kvar),ST (kVA),PF1,PF2,PF3,PFT,f (Hz),In (A),U1 angle (deg),"
              "U2 angle (deg),U3 angle (deg),I1 angle (deg),I2 angle (deg),I3 angle (deg),"
              "U sequence,I sequence,"
              // Three-wire readings go to columns of their own: never Uab under U1.
              "Uab (V),Ucb (V),Ia (A),Ic (A),UabUcb (deg),UcbIa (deg),IaIc (deg),UabIc (deg),"
              "UabIa (deg),UcbIc (deg),Uab angle (deg),Ucb angle (deg),Ia angle (deg),"
              "Ic angle (deg)");
    const QStringList columns = rows[0].split(',');
    const QRegularExpression time(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)");
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const QStringList cells = rows[r + 1].split(',');
        ASSERT_EQ(cells.size(), columns.size());
        EXPECT_TRUE(time.match(cells[0]).hasMatch()) << cells[0].toStdString();
        EXPECT_EQ(cells[1], "3L-1N");
        const QJsonObject panel = QJsonDocument::fromJson(replies[r].toUtf8()).object();
        for (int i = 0; i < kLiveFieldCount; ++i) {
            const QString caption = panel.value(kLiveFields[i].label).toString();
            const QString expected = kLiveFields[i].text == LiveText::Sequence
                                         ? caption.trimmed()
                                         : numberShown(caption);
            EXPECT_EQ(cells[2 + i], expected) << kLiveFields[i].label;
        }
        for (qsizetype c = 2 + kLiveFieldCount; c < columns.size(); ++c) EXPECT_EQ(cells[c], "");
    }

    // Never overwritten; --append adds rows under the same header.
    const ProgramRun refused = cli("live", {"--wiring", "3L", "--count", "1", "--csv", csv});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("already exists")) << refused.err.toStdString();
    EXPECT_EQ(lines(csv).size(), 4);
    const ProgramRun appended =
        cli("live", {"--wiring", "3L", "--count", "2", "--csv", csv, "--append"});
    ASSERT_EQ(appended.exitCode, 0) << appended.err.toStdString();
    const QStringList after = lines(csv);
    ASSERT_EQ(after.size(), 6);
    EXPECT_EQ(after.mid(0, 4), rows);
    const QStringList threeWire = after[5].split(',');
    EXPECT_EQ(threeWire[1], "3L");
    for (const char* empty : {"U1 (V)", "U2 (V)", "U3 (V)", "I2 (A)", "P2 (kW)", "In (A)"})
        EXPECT_EQ(threeWire[columns.indexOf(empty)], "") << empty;
    for (const char* filled : {"Uab (V)", "Ucb (V)", "Ia (A)", "Ic (A)", "P1 (kW)", "PT (kW)"})
        EXPECT_NE(threeWire[columns.indexOf(filled)], "") << filled;

    // A log another program saved with a byte-order mark and LF line ends is added to in its
    // own line ends.
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray lf = "\xEF\xBB\xBF" + file.readAll();
    file.close();
    lf.replace("\r\n", "\n");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lf);
    file.close();
    const ProgramRun lfAppended =
        cli("live", {"--wiring", "3L", "--count", "1", "--csv", csv, "--append"});
    ASSERT_EQ(lfAppended.exitCode, 0) << lfAppended.err.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray grown = file.readAll();
    EXPECT_TRUE(grown.startsWith(lf));
    EXPECT_EQ(grown.count('\n'), 7);
    EXPECT_FALSE(grown.contains('\r'));
}

// A record-count reply that comes after the next live request went out is no reading: every
// row of the log is a live reply the instrument sent, cell for cell.
TEST(CliLiveLog, WritesOnlyLiveRepliesWhenCountRepliesComeLate) {
    SimProcess sim{{"--seed", "11", "--late-count-every", "1"}};
    ASSERT_FALSE(sim.device().isEmpty()) << "korvane-sim did not start";
    QTemporaryDir dir;
    const QString csv = dir.filePath("live.csv");
    const ProgramRun run =
        runProgram(KORVANE_CLI, {"live", "--port", sim.device(), "--timeout", "10", "--wiring",
                                 "3L-1N", "--count", "6", "--csv", csv});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(sim.log().contains("late")) << sim.log().toStdString();

    // What the simulator sends in its first minute, without the time cell.
    const Sim::InstrumentModel model({.seed = 11});
    QSet<QByteArray> sent;
    for (int second = 0; second < 60; ++second) {
        const Sim::Frame frame = model.liveFrame(MeasFrame::wiring3L1N, second);
        RecBuffer rec{};
        std::copy(frame.begin(), frame.end(), rec.begin());
        const QByteArray row = ReadingsCsv::liveRow(QDateTime::currentDateTime(), decodeReply(rec));
        sent << row.mid(row.indexOf(',') + 1).trimmed();
    }
    const QStringList rows = lines(csv);
    ASSERT_EQ(rows.size(), 7);
    for (const QString& row : rows.mid(1))
        EXPECT_TRUE(sent.contains(row.mid(row.indexOf(',') + 1).toUtf8())) << row.toStdString();
}

// The instrument's port vanishes and comes back behind the same link: the log goes on in the
// same file, a whole row per reply, the gap shown by time alone.
TEST(CliLiveLog, RidesThroughAnUnplug) {
    QTemporaryDir dir;
    const QString link = dir.filePath("tty");
    SimProcess sim({"--link", link});
    ASSERT_FALSE(sim.device().isEmpty());
    const QString csv = dir.filePath("live.csv");
    QProcess cli;
    cli.start(KORVANE_CLI, {"live", "--wiring", "3L-1N", "--count", "6", "--csv", csv, "--port",
                            link, "--timeout", "30"});
    ensureApplication();
    ASSERT_TRUE(waitUntil([&] { return lines(csv).size() >= 3; }, 20000));
    sim.unplugAndReplug();
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    const QStringList rows = lines(csv);
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[0].toUtf8(), ReadingsCsv::liveHeader().chopped(2));
    qint64 longestGap = 0;
    QDateTime previous;
    for (const QString& row : rows.mid(1)) {
        const QStringList cells = row.split(',');
        ASSERT_EQ(cells.size(), 2 + readingColumns().size()) << row.toStdString();
        EXPECT_FALSE(cells[2].isEmpty());
        const QDateTime time = QDateTime::fromString(cells[0], Qt::ISODateWithMs);
        ASSERT_TRUE(time.isValid()) << cells[0].toStdString();
        if (previous.isValid()) longestGap = std::max(longestGap, previous.msecsTo(time));
        previous = time;
    }
    // Replies come every two seconds; the unplug leaves a longer gap.
    EXPECT_GT(longestGap, 2500);
}

// The readings of a log row without its time.
QString withoutTime(const QString& row) {
    return row.mid(row.indexOf(',') + 1);
}

// `rows` live readings of the simulator logged to `csv` by korvane-cli.
ProgramRun logLive(const SimProcess& sim, const QString& csv, int rows) {
    return runProgram(KORVANE_CLI,
                      {"live", "--port", sim.device(), "--timeout", "30", "--wiring", "3L-1N",
                       "--count", QString::number(rows), "--csv", csv},
                      60000);
}

// Every reply the line repeats, reorders or lets another device answer, one request gives at
// most one reading: each row of the live log is a distinct live reply the simulator sent
// (compared cell by cell), in the order sent, once.
TEST(CliLiveUnderFaults, EveryRowIsADistinctReplyTheInstrumentSentInOrder) {
    const struct {
        const char* name;
        QStringList faults;
    } cases[] = {
        {"copies 50 ms late", {"--duplicate-every", "1", "--duplicate-delay", "50"}},
        {"copies 150 ms late", {"--duplicate-every", "1", "--duplicate-delay", "150"}},
        {"copies 700 ms late", {"--duplicate-every", "1", "--duplicate-delay", "700"}},
        // Not 2 s: a copy that comes one live poll period late from an instrument that takes
        // no request meanwhile reads, and comes, as a steady instrument's answer would.
        {"copies 1.5 s late", {"--duplicate-every", "1", "--duplicate-delay", "1500"}},
        {"copies 150 ms late, async",
         {"--duplicate-every", "1", "--duplicate-delay", "150", "--duplicate-async"}},
        {"copies 700 ms late, async",
         {"--duplicate-every", "1", "--duplicate-delay", "700", "--duplicate-async"}},
        {"copies 2 s late, async",
         {"--duplicate-every", "1", "--duplicate-delay", "2000", "--duplicate-async"}},
        {"reordered replies", {"--reorder-every", "3"}},
        {"late counts", {"--late-count-every", "1"}},
        {"foreign frames", {"--foreign-every", "1"}},
    };
    constexpr int kRows = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString sentPath = dir.filePath("sent");
        SimProcess sim(QStringList{"--seed", "5", "--sent", sentPath} + c.faults);
        ASSERT_FALSE(sim.device().isEmpty());
        const QString csv = dir.filePath("live.csv");
        const ProgramRun run = logLive(sim, csv, kRows);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

        QStringList sent;  // the live replies, as log rows without a time
        QFile file(sentPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QByteArray& hex : file.readAll().split('\n')) {
            const QByteArray bytes = QByteArray::fromHex(hex);
            if (bytes.size() != MeasFrame::kLength) continue;
            RecBuffer frame{};
            std::copy(bytes.begin(), bytes.end(), frame.begin());
            sent << withoutTime(
                QString::fromUtf8(ReadingsCsv::liveRow({}, decodeReply(frame))).trimmed());
        }
        const QStringList rows = lines(csv).mid(1);
        ASSERT_EQ(rows.size(), kRows);
        qsizetype from = 0;
        for (const QString& row : rows) {
            const qsizetype at = sent.indexOf(withoutTime(row), from);
            ASSERT_GE(at, 0) << "not a reply sent after the row before: " << row.toStdString();
            from = at + 1;
        }
    }
}

// An instrument whose readings do not change answers the live poll with the same bytes
// again: every answered request is a reading of its own, and a copy the line makes of an answer
// is still none. Live requests go out every 2 s, so rows closer than 1 s apart would be a copy.
TEST(CliLiveUnderFaults, ASteadyInstrumentGivesARowPerAnsweredRequest) {
    const struct {
        const char* name;
        QStringList faults;
    } cases[] = {
        {"steady", {}},
        {"steady, copies 50 ms late", {"--duplicate-every", "1", "--duplicate-delay", "50"}},
        {"steady, copies 700 ms late, async",
         {"--duplicate-every", "1", "--duplicate-delay", "700", "--duplicate-async"}},
        {"steady, copies 2 s late", {"--duplicate-every", "1", "--duplicate-delay", "2000"}},
    };
    constexpr int kRows = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        SimProcess sim(QStringList{"--seed", "5", "--refresh-ms", "3600000"} + c.faults);
        ASSERT_FALSE(sim.device().isEmpty());
        const QString csv = dir.filePath("live.csv");
        const ProgramRun run = logLive(sim, csv, kRows);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QStringList rows = lines(csv).mid(1);
        ASSERT_EQ(rows.size(), kRows);
        QDateTime previous;
        for (const QString& row : rows) {
            EXPECT_EQ(withoutTime(row), withoutTime(rows[0])) << "the same readings";
            const QDateTime time = QDateTime::fromString(row.section(',', 0, 0), Qt::ISODateWithMs);
            ASSERT_TRUE(time.isValid());
            if (previous.isValid()) {
                EXPECT_GT(previous.msecsTo(time), 1000) << row.toStdString();
            }
            previous = time;
        }
    }
}

TEST_F(CliReadings, LiveLogRefusesWhatItCannotWriteBeforeLookingForTheInstrument) {
    QFile other(dir.filePath("other.csv"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("a,b\r\n1,2\r\n");
    other.close();
    const struct {
        QStringList args;
        const char* error;
    } cases[] = {
        {{"--csv", dir.filePath("no/such/folder/live.csv")}, "does not exist"},
        {{"--csv", other.fileName(), "--append"}, "is not a live log"},
        {{"--append"}, "give --csv FILE"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(
            KORVANE_CLI, QStringList{"live", "--wiring", "3L", "--port", "/dev/null"} + c.args);
        EXPECT_EQ(run.exitCode, 2) << c.error;
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
    }
    EXPECT_EQ(lines(other.fileName()), (QStringList{"a,b", "1,2"}));
}

TEST(CliRecordsTable, DownloadTableHasARowPerRecordThroughLostReplies) {
    SimProcess sim({"--records", "5", "--seed", "11", "--drop-every", "4"});
    ASSERT_FALSE(sim.device().isEmpty());
    QTemporaryDir dir;
    const QString table = dir.filePath("records.csv");
    const ProgramRun run = runProgram(
        KORVANE_CLI, {"download", "--port", sim.device(), "--timeout", "30", "--table", table},
        60000);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const Sim::InstrumentModel model({.recordCount = 5, .seed = 11});
    QByteArray expected = ReadingsCsv::tableHeader();
    for (int n = 1; n <= 5; ++n) {
        RecBuffer rec{};
        const Sim::Frame frame = model.recordFrame(n);
        std::copy(frame.begin(), frame.end(), rec.begin());
        expected += ReadingsCsv::tableRow(n, decodeReply(rec));
    }
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QString::fromUtf8(expected));
    EXPECT_TRUE(lines(table)[0].startsWith("record,wiring,U1 (V),"));
}

}  // namespace
