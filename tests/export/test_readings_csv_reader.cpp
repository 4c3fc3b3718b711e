// SPDX-License-Identifier: GPL-3.0-or-later
// The readings CSV read back: every row the live log and the records table write comes back as
// the same readings, a row at a time; a file that is no such CSV is told, and a row that is no
// row of its columns is skipped, counted and named by its line.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "InstrumentModel.h"
#include "export/ReadingsCsv.h"
#include "export/ReadingsCsvReader.h"

namespace {

const QByteArray kByteOrderMarkBytes(ReadingsCsv::kByteOrderMark);

NumericReply simulated(Sim::Miswire miswire, MeasFrame::WiringCode wiring) {
    const Sim::Frame frame = Sim::InstrumentModel({.miswire = miswire}).liveFrame(wiring, 7);
    RecBuffer rec{};
    std::copy(frame.begin(), frame.end(), rec.begin());
    return decodeReply(rec);
}

QString written(const QTemporaryDir& dir, const QByteArray& content) {
    const QString path = dir.filePath("readings.csv");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    return path;
}

std::vector<ReadingsCsv::Row> readAll(const QString& path, ReadingsCsv::ReadResult* result) {
    std::vector<ReadingsCsv::Row> rows;
    *result = ReadingsCsv::readRows(path, [&](const ReadingsCsv::Row& row) {
        rows.push_back(row);
        return true;
    });
    return rows;
}

TEST(ReadingsCsvReader, WhatTheLogAndTheTableWriteComesBack) {
    QTemporaryDir dir;
    const std::vector<NumericReply> replies{
        simulated(Sim::Miswire::none, MeasFrame::wiring3L1N),
        simulated(Sim::Miswire::missingU3, MeasFrame::wiring3L),
        simulated(Sim::Miswire::reversedI2, MeasFrame::wiring3L1N)};
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    QByteArray log = ReadingsCsv::liveHeader(), table = ReadingsCsv::tableHeader();
    for (std::size_t n = 0; n < replies.size(); ++n) {
        log += ReadingsCsv::liveRow(t0.addSecs(n), replies[n]);
        table += ReadingsCsv::tableRow(int(n) + 1, replies[n]);
    }
    for (const auto& [content, key] : {std::pair{log, "time"}, std::pair{table, "record"}}) {
        SCOPED_TRACE(key);
        ReadingsCsv::ReadResult result;
        const auto rows = readAll(written(dir, content), &result);
        EXPECT_EQ(result.status, ReadingsCsv::ReadResult::read);
        EXPECT_EQ(result.rows, 3);
        ASSERT_EQ(rows.size(), replies.size());
        for (std::size_t n = 0; n < rows.size(); ++n) {
            EXPECT_EQ(rows[n].whenKey, key);
            EXPECT_EQ(rows[n].line, qsizetype(n) + 2);
            EXPECT_EQ(rows[n].reply.wiring, replies[n].wiring);
            // What three-wire does not measure is written as no number and comes back as none.
            for (int r = 0; r < kLiveFieldCount; ++r)
                EXPECT_EQ(rows[n].reply.text(Reading(r)), measuredIn(Reading(r), replies[n].wiring)
                                                              ? replies[n].text(Reading(r))
                                                              : QString())
                    << r;
        }
        EXPECT_EQ(rows[1].when,
                  QString(key) == "time" ? ReadingsCsv::isoTime(t0.addSecs(1)) : QString("2"));
    }
}

TEST(ReadingsCsvReader, WhatIsNoReadingsIsTold) {
    const QByteArray header = ReadingsCsv::liveHeader();
    const QByteArray row = ReadingsCsv::liveRow(QDateTime::fromSecsSinceEpoch(0),
                                                simulated(Sim::Miswire::none, MeasFrame::wiring3L));
    QByteArray foreignWiring = row;
    foreignWiring.replace(",3L,", ",4L,");
    QByteArray cutShort = row.left(row.indexOf(',', row.indexOf(",3L,") + 20)) + "\r\n";
    const QByteArray fourWire = ReadingsCsv::liveRow(
        QDateTime::fromSecsSinceEpoch(0), simulated(Sim::Miswire::none, MeasFrame::wiring3L1N));
    const qsizetype firstNumber = fourWire.indexOf(",3L-1N,") + 7;
    QByteArray notANumber = fourWire, infinite = fourWire;
    notANumber.insert(firstNumber, "nan");
    infinite.insert(firstNumber, "inf");
    QByteArray lf = header + row + row;
    lf.replace("\r\n", "\n");
    using R = ReadingsCsv::ReadResult;
    const struct {
        const char* name;
        QByteArray content;
        R::Status status;
        int rows;
        const char* error;
        int skipped = 0;
        const char* first = "";
    } cases[] = {
        {"no file", {}, R::unreadable, 0, "cannot read "},
        {"another CSV", "a,b\r\n1,2\r\n", R::notReadings, 0, "is neither a live log nor"},
        {"a row naming no wiring", header + row + foreignWiring, R::read, 1, "", 1,
         ", line 3 (no wiring named '4L')"},
        {"rows cut short, NaN and inf", header + cutShort + notANumber + infinite + row, R::read, 1,
         "", 3, ", line 2 ("},
        {"a line longer than any row", header + QByteArray(1 << 20, '7') + "\n" + row, R::read, 1,
         "", 1, ", line 2 (longer than any row)"},
        {"a byte-order mark", kByteOrderMarkBytes + header + row, R::read, 1, ""},
        {"LF line ends", lf, R::read, 2, ""},
        {"the header alone", header, R::read, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path =
            c.status == R::unreadable ? dir.filePath("none.csv") : written(dir, c.content);
        R result;
        readAll(path, &result);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.rows, c.rows);
        EXPECT_TRUE(result.error.contains(c.error)) << result.error.toStdString();
        EXPECT_EQ(result.skipped, c.skipped);
        EXPECT_TRUE(result.firstSkipped.contains(c.first)) << result.firstSkipped.toStdString();
    }
    // Only a regular file is read: a folder or a device is refused at once.
    for (const QString& path : {QStringLiteral("/dev/zero"), QDir::tempPath()}) {
        R result;
        readAll(path, &result);
        EXPECT_EQ(result.status, R::unreadable) << path.toStdString();
    }
    // A taker that has had enough stops the reading.
    QTemporaryDir dir;
    int taken = 0;
    const R result = ReadingsCsv::readRows(written(dir, header + row + row),
                                           [&](const ReadingsCsv::Row&) { return ++taken < 1; });
    EXPECT_EQ(result.status, R::stopped);
    EXPECT_EQ(taken, 1);
}

}  // namespace

// The time column: the machine's local time to the millisecond with its offset, which the reader
// (and any ISO 8601 reader) takes back to the same instant.
TEST(ReadingsCsvTime, LocalTimeWithItsOffsetComesBackAsTheSameInstant) {
    const QRegularExpression shape(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"));
    const QDateTime utc(QDate(2026, 3, 9), QTime(4, 5, 6, 7), Qt::UTC);
    for (const QDateTime& instant :
         {utc, utc.addMSecs(992), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
          QDateTime(QDate(2027, 7, 1), QTime(0, 0), Qt::UTC)}) {
        const QString text = ReadingsCsv::isoTime(instant);
        EXPECT_TRUE(shape.match(text).hasMatch()) << text.toStdString();
        EXPECT_EQ(QDateTime::fromString(text, Qt::ISODateWithMs), instant) << text.toStdString();
        EXPECT_TRUE(text.startsWith(
            instant.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))));
    }
}
