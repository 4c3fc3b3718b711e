// SPDX-License-Identifier: GPL-3.0-or-later
// The readings CSV read back: every row the live log and the records table write comes back as
// the same readings, a row at a time; a file that is no such CSV is told, and a row that is no
// row of its columns is skipped, counted and named by its line.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>

#include "InstrumentModel.h"
#include "export/ReadingsCsv.h"
#include "export/ReadingsCsvReader.h"

namespace {

const QByteArray kByteOrderMarkBytes(ReadingsCsv::kByteOrderMark);

// Takes a simulated frame through decodeReply, so the expected readings are decoded from a record
// rather than written by hand. The buffer starts zeroed, and bytes the frame does not cover stay
// zero.
NumericReply simulated(Sim::Miswire miswire, MeasFrame::WiringCode wiring) {
    const Sim::Frame frame = Sim::InstrumentModel({.miswire = miswire}).liveFrame(wiring, 7);
    RecBuffer rec{};
    std::copy(frame.begin(), frame.end(), rec.begin());
    return decodeReply(rec);
}

// The file is closed by its destructor on return, so the content is written out before a reader
// opens the path. The name is fixed: a second call in the same folder replaces the first file.
QString written(const QTemporaryDir& dir, const QByteArray& content) {
    const QString path = dir.filePath("readings.csv");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    return path;
}

// Collects the rows in the order they are handed over. The callback returns true each time, which
// asks for the next row; the outcome goes to `result`.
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
    // The middle reply is three-wire and the others are 3L1N, so one file mixes both wirings.
    const std::vector<NumericReply> replies{
        simulated(Sim::Miswire::none, MeasFrame::wiring3L1N),
        simulated(Sim::Miswire::missingU3, MeasFrame::wiring3L),
        simulated(Sim::Miswire::reversedI2, MeasFrame::wiring3L1N)};
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    // The same replies go into both formats. They differ in the first column: a time one second
    // later per row in the log, a record number counted from 1 in the table.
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
        // Index 1 is the second row: t0 plus one second in the log, record "2" in the table.
        EXPECT_EQ(rows[1].when,
                  QString(key) == "time" ? ReadingsCsv::isoTime(t0.addSecs(1)) : QString("2"));
    }
}

TEST(ReadingsCsvReader, WhatIsNoReadingsIsTold) {
    const QByteArray header = ReadingsCsv::liveHeader();
    const QByteArray row = ReadingsCsv::liveRow(QDateTime::fromSecsSinceEpoch(0),
                                                simulated(Sim::Miswire::none, MeasFrame::wiring3L));
    QByteArray foreignWiring = row;
    // The commas on both sides limit the replacement to the whole wiring cell.
    foreignWiring.replace(",3L,", ",4L,");
    // Cuts at the first comma found from 20 characters past the start of ",3L,", which leaves
    // whole cells but too few of them. The line end is put back so that the next row stays on its
    // own line.
    QByteArray cutShort = row.left(row.indexOf(',', row.indexOf(",3L,") + 20)) + "\r\n";
    const QByteArray fourWire = ReadingsCsv::liveRow(
        QDateTime::fromSecsSinceEpoch(0), simulated(Sim::Miswire::none, MeasFrame::wiring3L1N));
    // ",3L-1N," is seven characters long, so this is the position where the first reading starts.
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
        // The unreadable case gets a path that was never written; the others get a file with their
        // content.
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
        // /dev/zero supplies bytes without end and without a line break, so it has to be refused
        // by its kind and not by reaching its end.
        R result;
        readAll(path, &result);
        EXPECT_EQ(result.status, R::unreadable) << path.toStdString();
    }
    // A taker that has had enough stops the reading.
    QTemporaryDir dir;
    // The first call raises `taken` to 1, and 1 < 1 is false, so the callback asks to stop at once
    // and the second row is never handed over.
    int taken = 0;
    const R result = ReadingsCsv::readRows(written(dir, header + row + row),
                                           [&](const ReadingsCsv::Row&) { return ++taken < 1; });
    EXPECT_EQ(result.status, R::stopped);
    EXPECT_EQ(taken, 1);
}

// Only what the writer writes is a row: a time that is a time, a reading the instrument's field
// carries, under the header korvane writes.
TEST(ReadingsCsvCells, TimesReadingsAndHeadersAreOnlyThoseTheWriterWrites) {
    // The pairs sit on either side of a rule: 29 February passes in 2028, a leap year, and fails
    // in 2026; the offset -12:00 passes and +14:01 fails. Hour 24, second 60 and a time without an
    // offset are refused.
    const struct {
        const char* text;
        bool time;
    } times[] = {
        {"2026-03-09T04:05:06.007+01:00", true},
        {"2028-02-29T23:59:59Z", true},
        {"2026-12-31T00:00:00.000-12:00", true},
        {"2026-02-29T10:00:00.000+01:00", false},
        {"2026-04-31T10:00:00+01:00", false},
        {"2026-13-45T99:99:99", false},
        {"2026-03-09T24:00:00Z", false},
        {"2026-03-09T10:00:60Z", false},
        {"2026-03-09T10:00:00+14:01", false},
        {"2026-03-09T10:00:00+01:60", false},
        {"yesterday", false},
        {"2026-03-09T10:00:00", false},
    };
    for (const auto& t : times) {
        std::int64_t utcMs = 0;
        int offset = 0;
        EXPECT_EQ(ReadingsCsv::parseTime(t.text, t.text + std::strlen(t.text), utcMs, offset),
                  t.time)
            << t.text;
    }
    std::int64_t utcMs = 0;
    int offset = 0;
    const char* local = "2026-03-09T04:05:06.007+01:00";
    ASSERT_TRUE(ReadingsCsv::parseTime(local, local + std::strlen(local), utcMs, offset));
    // 04:05:06.007 at +01:00 is 03:05:06.007 UTC. The instant comes back in milliseconds, the
    // offset separately in seconds, so one hour is 3600.
    EXPECT_EQ(utcMs, QDateTime(QDate(2026, 3, 9), QTime(3, 5, 6, 7), Qt::UTC).toMSecsSinceEpoch());
    EXPECT_EQ(offset, 3600);

    // A value must fit the field's range and its resolution. For rdI1, 0.001234 is 1.234 mA and
    // passes, while 0.0012345 would need a fourth decimal of a mA. For rdP1, eight decimals pass
    // and nine do not. Leading zeros do not count against a value.
    const struct {
        Reading reading;
        const char* text;
        bool carried;
    } values[] = {
        {rdU1, "230.15", true},
        {rdU1, "655.35", true},
        {rdU1, "-655.35", true},
        {rdU1, "65536", false},
        {rdU1, "999999999999999999", false},
        {rdU1, "1e18", false},
        {rdI1, "0.001234", true},  // sent in mA
        {rdI1, "0.0012345", false},
        {rdP1, "4294967.295", true},
        {rdP1, "4294967296", false},
        {rdP1, "0.00000001", true},
        {rdP1, "0.000000001", false},
        {rdU1, "", false},
        {rdU1, "230.", false},
        {rdU1, "nan", false},
        {rdU1, "00000000000000000000230.15", true},
        {rdVoltageSequence, "1", false},
    };
    for (const auto& v : values) {
        const auto value =
            ReadingsCsv::readingValue(v.reading, v.text, v.text + std::strlen(v.text));
        EXPECT_EQ(value.has_value(), v.carried) << v.text;
        // The text must come back digit for digit except for leading zeros. The lookahead keeps a
        // zero that stands before the point: "000230.15" becomes "230.15", but "0.001234" stays as
        // it is.
        if (value)
            EXPECT_EQ(value->toString(), QString(v.text).remove(QRegularExpression("^0+(?=\\d)")))
                << v.text;
    }

    using H = ReadingsCsv::Header;
    QByteArray live = ReadingsCsv::liveHeader(), table = ReadingsCsv::tableHeader();
    // The headers end in CRLF and readHeader is given the line without its end, so two bytes go.
    // This must come before the variants below are made, or ",note" would land after the line end.
    live.chop(2);
    table.chop(2);
    // Built with one column per reading, named by columnHeader; it must be accepted as a live log
    // just like the header liveHeader writes.
    QByteArray oneNaming = "time,wiring";
    for (int r = 0; r < kLiveFieldCount; ++r) oneNaming += ',' + columnHeader(Reading(r)).toUtf8();
    QByteArray renamed = live, missing = live, extra = live + ",note";
    renamed.replace("U1 (V)", "U1 [V]");
    // Cutting at the last comma drops exactly the last column.
    missing.truncate(missing.lastIndexOf(','));
    // `column` counts from 1 and names the first column that differs; 0 means none does. Time and
    // wiring come first, so U1 is column 3, the last reading is at size + 2 and an extra column at
    // size + 3.
    const struct {
        const char* name;
        QByteArray line;
        H::Kind kind;
        int column;
        const char* found;
        QString expected;
    } headers[] = {
        {"a live log's", live, H::liveLog, 0, "", {}},
        {"a records table's", table, H::recordsTable, 0, "", {}},
        {"one naming for both wirings", oneNaming, H::liveLog, 0, "", {}},
        {"a renamed column", renamed, H::liveLog, 3, "U1 [V]", "U1 (V)"},
        {"a column missing", missing, H::liveLog, int(readingColumns().size()) + 2, "",
         readingColumns().last()},
        {"a column more", extra, H::liveLog, int(readingColumns().size()) + 3, "note", {}},
        {"another CSV", "a,b", H::other, 1, "a", {}},
    };
    for (const auto& h : headers) {
        SCOPED_TRACE(h.name);
        const H told = ReadingsCsv::readHeader(h.line);
        EXPECT_EQ(told.kind, h.kind);
        EXPECT_EQ(told.column, h.column);
        EXPECT_EQ(told.found, QString(h.found));
        EXPECT_EQ(told.expected, h.expected);
        // `found` is empty for a column that is not there, so this flag is what says that the line
        // ended too early.
        EXPECT_EQ(told.missing, QString(h.name) == "a column missing");
    }
}

}  // namespace

// The time column: the machine's local time to the millisecond with its offset, which the reader
// (and any ISO 8601 reader) takes back to the same instant.
TEST(ReadingsCsvTime, LocalTimeWithItsOffsetComesBackAsTheSameInstant) {
    // The offset must be written in digits, so even a machine running on UTC may not write "Z".
    const QRegularExpression shape(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"));
    const QDateTime utc(QDate(2026, 3, 9), QTime(4, 5, 6, 7), Qt::UTC);
    // Adding 992 ms to 7 ms gives 999, the last millisecond of the same second. The other two try
    // a year's end, where the local date can differ from the UTC one, and a July day, where
    // daylight saving can change the offset; its zero milliseconds must still be written as
    // ".000".
    for (const QDateTime& instant :
         {utc, utc.addMSecs(992), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
          QDateTime(QDate(2027, 7, 1), QTime(0, 0), Qt::UTC)}) {
        const QString text = ReadingsCsv::isoTime(instant);
        EXPECT_TRUE(shape.match(text).hasMatch()) << text.toStdString();
        // QDateTime compares instants, so the parsed value may carry another offset than `instant`
        // and still be equal.
        EXPECT_EQ(QDateTime::fromString(text, Qt::ISODateWithMs), instant) << text.toStdString();
        // The round trip alone would pass with any correct offset; this pins the text to the
        // machine's local time.
        EXPECT_TRUE(text.startsWith(
            instant.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))));
    }
}
