// SPDX-License-Identifier: GPL-3.0-or-later
// The report at the edges of a log, through korvane-cli: events end where the readings stop,
// every section reaches every output, the cover counts what was really empty and fits any
// title, and a time the log's clock shows twice or never is refused. And the report's wiring
// check, run on far fewer rows than the log holds: over the simulated instrument's noisy
// readings, with miswired stretches and a mixed load, each finding still first and last appears
// on the rows a check of every row gives where they change cleanly.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <map>

#include "EveryRowFindings.h"
#include "SyntheticLog.h"
#include "meas/WiringCheck.h"
#include "report/SiteReport.h"

using namespace Synthetic;

namespace {

// Gives the reply the simulated instrument would send at `second` of a run, by decoding a model
// frame through decodeReply. It is four-wire in every case. The record buffer starts zeroed, so
// bytes the frame does not fill read as zero.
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
    // The EXPECT above does not leave the function, so value_or supplies an empty list for an
    // unreadable log and the loop stays valid. The caller's comparison then fails as well.
    for (const RowFinding& f : found.value_or(std::vector<RowFinding>{}))
        out << QStringLiteral("%1 %2 %3 %4").arg(f.kind, f.first, f.last).arg(f.rows);
    return out;
}

// Two hours at 1 s of a mixed load, miswired in two stretches (first and last second).
struct Stretches {
    const char* name;
    Sim::Miswire first;
    // Seconds from the start, which are also row numbers at 1 s. `from` is inside the stretch and
    // `to` is the first row after it: 150 to 157 miswires seven rows, 150 to 156.
    int from, to;
    Sim::Miswire second;
    int secondFrom, secondTo;
};

TEST(ReportWiringCheck, FewerChecksFindWhatACheckOfEveryRowFinds) {
    // The first case has stretches of 1111 and 79 rows well inside the log. The second starts on
    // row 0, with no good row before it, and then lasts just seven rows, which sparse checking
    // could easily step over.
    const Stretches cases[] = {
        {"clamp I2 reversed for a while, then lead U3 missing", Sim::Miswire::reversedI2, 1234,
         2345, Sim::Miswire::missingU3, 4321, 4400},
        {"miswired from the first row, and again for a few seconds", Sim::Miswire::i1OnL2, 0, 97,
         Sim::Miswire::swappedU2U3, 150, 157},
    };
    for (const Stretches& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("noisy.csv");
        const std::int64_t start = utc(2026, 3, 2, 10, 0, 3600);
        {
            Writer log(path);
            for (int s = 0; s < 7200; ++s) {
                // Should the stretches overlap, the first one wins, since its condition is tested
                // first.
                const Sim::Miswire miswire = s >= c.from && s < c.to ? c.first
                                             : s >= c.secondFrom && s < c.secondTo
                                                 ? c.second
                                                 : Sim::Miswire::none;
                log.row(start + s * kSecond, 3600, tail(noisy(miswire, Sim::Load::mixed, s)));
            }
        }
        const Report::ReportResult result = Report::makeReport({path}, {});
        ASSERT_TRUE(result.report) << result.error.toStdString();
        QStringList reported;
        // The text must have the same form as everyRowFindingTexts gives, down to the milliseconds
        // of the times, because the two lists are compared as strings. The number of rows is part
        // of it.
        for (const Report::FindingSeen& f : result.report->findings)
            reported << QStringLiteral("%1 %2 %3 %4")
                            .arg(f.kind, Report::isoText(f.first, true),
                                 Report::isoText(f.last, true))
                            .arg(f.rows);
        const QStringList every = everyRowFindingTexts(path);
        // Two empty lists would also be equal. Asking for two findings, one per stretch, makes
        // sure that the comparison below has something to compare.
        EXPECT_GE(every.size(), 2);
        EXPECT_EQ(reported.join("\n").toStdString(), every.join("\n").toStdString());
    }
}

// `exit` stays -1 unless the process ended by itself, so a crash matches neither 0 nor 2, the
// codes the edges expect.
struct CliRun {
    int exit = -1;
    QJsonObject json;
    QString err;
};

CliRun report(const QStringList& arguments) {
    QProcess cli;
    cli.start(QStringLiteral(KORVANE_CLI), QStringList{"report"} + arguments);
    EXPECT_TRUE(cli.waitForFinished(120000));
    CliRun run;
    run.exit = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    // When the command refuses, standard output holds no JSON. The parse then yields a null
    // document and `json` is an empty object, so such edges look at `err` instead.
    run.json = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

QStringList linesOf(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // Skipping empty parts removes the piece after the last line end, so the size is the header
    // plus the data rows.
    return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
}

// The words of a PDF page with their boxes, as pdftotext -bbox gives them.
struct Word {
    // The heights run downwards from the top of the page, so a smaller yMax is higher up. The
    // entities are already turned back into characters.
    QString text;
    double yMin, yMax;
};
// Needs pdftotext on the PATH. Asking for one page at a time keeps the heights of different pages
// apart.
std::vector<Word> wordsOnPage(const QString& pdf, int page) {
    QProcess p;
    p.start("pdftotext",
            {"-bbox", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
    EXPECT_TRUE(p.waitForFinished(60000));
    std::vector<Word> words;
    static const QRegularExpression word(
        R"re(<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>)re");
    // &amp; is replaced last. Done first, it would turn the text &amp;lt; into &lt; and then into
    // a bracket that the page does not show.
    for (const auto& m : word.globalMatch(QString::fromUtf8(p.readAllStandardOutput())))
        words.push_back({m.captured(3)
                             .replace("&lt;", "<")
                             .replace("&gt;", ">")
                             .replace("&quot;", "\"")
                             .replace("&amp;", "&"),
                         m.captured(1).toDouble(), m.captured(2).toDouble()});
    return words;
}

constexpr int kCet = 3600, kCest = 7200;

// Takes the readings by value, so site() can be passed straight in and the caller's copy stays as
// it was. Phases count from 1.
Sim::Readings withVolts(Sim::Readings r, int phase, double volts) {
    r.volts[phase - 1] = volts;
    return r;
}

// One log and what the command must make of it. `write` fills the log, the command runs with
// `arguments`, and `check` sees the result only once the exit code has matched.
struct Edge {
    const char* name;
    // Writes the log; at(h, m, s) is the UTC time of a clock time on 2 March 2026 (CET).
    std::function<void(Writer& log)> write;
    QStringList arguments;  // beside the log and --json -; {dir} is the test's folder
    int exit;
    std::function<void(const CliRun& run, const QString& dir)> check;
};

std::int64_t at(int h, int m, int s = 0) {
    return utc(2026, 3, 2, h, m, kCet) + s * kSecond;
}

// Has to stand above kEdges, which copies it while being built: objects of one source file are
// initialised in the order they are written. The ampersand also puts the decoding of entities in
// wordsOnPage to use.
const QString kLongTitle = QStringLiteral(
    "Bakery and cold store Smith & Daughters, main distribution board in the basement, "
    "feeder 3 to the oven (north)");

const Edge kEdges[] = {
    {"a dip just before a gap and one just before three-wire rows end there",
     [](Writer& log) {
         const QByteArray normal = tail(site()), dip = tail(withVolts(site(), 1, 150)),
                          swell = tail(withVolts(site(), 2, 260)),
                          threeWire = tail(threeWireSite());
         // The loop includes 05:00:00, so the dip covers 21 rows and its last one is also the last
         // before the gap. No row shows the voltage coming back.
         for (std::int64_t t = at(4, 50); t <= at(5, 0); t += kSecond)
             log.row(t, kCet, t >= at(4, 59, 40) ? dip : normal);
         // No rows for two hours; then a swell that ends in the band, one that ends where
         // three-wire rows begin.
         for (std::int64_t t = at(7, 0); t < at(7, 20); t += kSecond) {
             // The first swell is followed by a normal row at 07:05:30. The second runs up to
             // 07:19:59, and the next row is already three-wire, where phase 2 has no voltage to
             // neutral.
             const bool swelling = (t >= at(7, 5) && t < at(7, 5, 30)) || t >= at(7, 19, 30);
             log.row(t, kCet, swelling ? swell : normal);
         }
         for (std::int64_t t = at(7, 20); t < at(8, 20); t += kSecond) log.row(t, kCet, threeWire);
     },
     {},
     0,
     [](const CliRun& run, const QString&) {
         const QJsonArray events = run.json["events"].toArray();
         ASSERT_EQ(events.size(), 3);
         // Start, end, kind and whether the end is unknown. A known end is the first row back in
         // the band, 07:05:30. An unknown one is the last row outside it, 05:00:00 and 07:19:59,
         // so the two hours without rows do not lengthen the dip.
         const char* expected[3][4] = {
             {"2026-03-02T04:59:40.000+01:00", "2026-03-02T05:00:00.000+01:00", "dip", "1"},
             {"2026-03-02T07:05:00.000+01:00", "2026-03-02T07:05:30.000+01:00", "swell", "0"},
             {"2026-03-02T07:19:30.000+01:00", "2026-03-02T07:19:59.000+01:00", "swell", "1"}};
         for (int i = 0; i < 3; ++i) {
             SCOPED_TRACE(i);
             EXPECT_EQ(events[i]["start"].toString(), expected[i][0]);
             EXPECT_EQ(events[i]["end"].toString(), expected[i][1]);
             EXPECT_EQ(events[i]["kind"].toString(), expected[i][2]);
             EXPECT_EQ(events[i]["end_unknown"].toBool(), *expected[i][3] == '1');
         }
     }},
    {"a wiring change gives both sections in every output, each over its own rows",
     [](Writer& log) {
         const QByteArray fourWire = tail(site()), threeWire = tail(threeWireSite());
         // Half an hour at 2 s gives each wiring 900 rows, three intervals of 300. The --from and
         // --to of a whole day must not add empty intervals to either section.
         for (std::int64_t t = at(10, 0); t < at(10, 30); t += 2 * kSecond)
             log.row(t, kCet, fourWire);
         for (std::int64_t t = at(10, 30); t < at(11, 0); t += 2 * kSecond)
             log.row(t, kCet, threeWire);
     },
     {"--intervals", "{dir}/10min.csv", "--from", "2026-03-02T00:00", "--to", "2026-03-03T00:00"},
     0,
     [](const CliRun& run, const QString& dir) {
         // The first section is the JSON root itself and the further ones are in its "sections"
         // array, so both are checked with the same lines.
         for (const QJsonObject& section :
              {run.json, run.json["sections"].toArray().at(0).toObject()}) {
             SCOPED_TRACE(section["wiring"].toString().toStdString());
             EXPECT_EQ(section["intervals"]["valid"].toInt(), 3);
             EXPECT_EQ(section["intervals"]["invalid"].toInt(), 0);
         }
         EXPECT_EQ(run.json["sections"].toArray().at(0)["wiring"].toString(), "3L");
         const QStringList lines = linesOf(dir + "/10min.csv");
         ASSERT_EQ(lines.size(), 1 + 6);
         const QStringList header = lines[0].split(',');
         ASSERT_GE(header.size(), 4);
         EXPECT_EQ(header.mid(0, 4), (QStringList{"start", "wiring", "samples", "valid"}));
         const qsizetype u1 = header.indexOf("U1 (V)"), uab = header.indexOf("Uab (V)");
         ASSERT_GT(u1, 0);
         ASSERT_GT(uab, 0);
         // Rows 1 to 3 are four-wire and 4 to 6 three-wire, under one header that holds the
         // columns of both. Each row fills its own voltage column and leaves the other wiring's
         // empty.
         for (int i = 1; i <= 6; ++i) {
             SCOPED_TRACE(lines[i].toStdString());
             const QStringList cells = lines[i].split(',');
             const bool threeWire = i > 3;
             EXPECT_EQ(cells[1], threeWire ? "3L" : "3L-1N");
             EXPECT_EQ(cells[2], "300");
             EXPECT_EQ(cells[threeWire ? uab : u1], threeWire ? "400.000" : "230.000");
             EXPECT_EQ(cells[threeWire ? u1 : uab], "");
         }
     }},
    {"a three-wire log counts no empty cell for what it does not measure",
     [](Writer& log) {
         NumericReply overload = reply(threeWireSite());
         // Clears a reading that three-wire does measure. Five such rows must count five empty
         // cells, while the columns this wiring leaves blank in all 600 rows count none.
         overload.value[rdU1].reset();  // Uab beyond the range: OL
         const QByteArray normal = tail(threeWireSite()), ol = tail(overload);
         for (int k = 0; k < 600; ++k)
             log.row(at(10, 0) + k * 2 * kSecond, kCet, k < 5 ? ol : normal);
     },
     {},
     0,
     [](const CliRun& run, const QString&) {
         EXPECT_EQ(run.json["samples"].toInt(), 600);
         EXPECT_EQ(run.json["empty_cells"].toInt(), 5);
     }},
    {"a long title wraps on the cover above the subtitle and leaves the header its period",
     [](Writer& log) {
         const QByteArray normal = tail(site());
         for (std::int64_t t = at(10, 0); t < at(10, 30); t += 2 * kSecond)
             log.row(t, kCet, normal);
     },
     {"--pdf", "{dir}/site.pdf", "--title", kLongTitle},
     0,
     [](const CliRun&, const QString& dir) {
         // The limits below were chosen for this length. The title has 19 words, at least 12 of
         // which must appear on the cover.
         ASSERT_EQ(kLongTitle.size(), 110);
         const std::vector<Word> cover = wordsOnPage(dir + "/site.pdf", 1);
         // Finds the first word that is exactly "Site", which the title does not contain. Words
         // before it are taken as the title's, and each must end above the subtitle's top edge.
         const auto subtitle = std::ranges::find(cover, QStringLiteral("Site"), &Word::text);
         ASSERT_NE(subtitle, cover.end());
         const QStringList titleWords = kLongTitle.split(' ');
         int shown = 0;
         for (const Word& w : cover) {
             if (&w == &*subtitle) break;
             ++shown;
             EXPECT_LE(w.yMax, subtitle->yMin) << w.text.toStdString();
             // A word on the cover is either whole or the place where the title was cut, which
             // ends in an ellipsis. Words split or run together by the wrapping would fail here.
             EXPECT_TRUE(titleWords.contains(w.text) || w.text.endsWith(QChar(0x2026)))
                 << w.text.toStdString();
         }
         EXPECT_GE(shown, 12);
         QStringList header;
         for (const Word& w : wordsOnPage(dir + "/site.pdf", 2))
             if (w.yMax < 35) header << w.text;
         EXPECT_TRUE(header.join(' ').endsWith("2026-03-02 10:30:00+01:00"))
             << header.join(' ').toStdString();
         EXPECT_EQ(header.first(), "Bakery");
     }},
    {"a time the log's clock shows twice is refused with both instants",
     [](Writer& log) {
         const QByteArray normal = tail(site());
         // 01:00 UTC is when 03:00 summer time becomes 02:00 winter time. The clock therefore
         // shows 02:30 at 00:30 UTC and again at 01:30 UTC, both inside the log, and only an
         // offset tells them apart.
         const std::int64_t change = utc(2026, 10, 25, 1, 0, 0);
         for (std::int64_t t = change - kHour; t < change + 2 * kHour; t += 10 * kSecond)
             log.row(t, t < change ? kCest : kCet, normal);
     },
     {"--to", "2026-10-25T02:30"},
     2,
     [](const CliRun& run, const QString&) {
         for (const char* text : {"2026-10-25T02:30:00+02:00", "2026-10-25T02:30:00+01:00",
                                  "--to 2026-10-25T02:30:00+02:00"})
             EXPECT_TRUE(run.err.contains(text)) << run.err.toStdString();
     }},
    {"a time the log's clock skips is refused with a time that works",
     [](Writer& log) {
         const QByteArray normal = tail(site());
         // 01:00 UTC is when 02:00 winter time becomes 03:00 summer time, so no row can show
         // 02:30. The suggested 03:00:00+02:00 is the first moment after the jump.
         const std::int64_t change = utc(2026, 3, 29, 1, 0, 0);
         for (std::int64_t t = change - kHour; t < change + 2 * kHour; t += 10 * kSecond)
             log.row(t, t < change ? kCet : kCest, normal);
     },
     {"--from", "2026-03-29T02:30"},
     2,
     [](const CliRun& run, const QString&) {
         EXPECT_TRUE(run.err.contains("never happens")) << run.err.toStdString();
         EXPECT_TRUE(run.err.contains("--from 2026-03-29T03:00:00+02:00")) << run.err.toStdString();
     }},
};

TEST(ReportEdges, EachLogGivesWhatItsReadingsShow) {
    for (const Edge& edge : kEdges) {
        SCOPED_TRACE(edge.name);
        QTemporaryDir dir;
        const QString log = dir.filePath("Live-edge.csv");
        {
            // The inner block ends the Writer before the command opens the log.
            Writer writer(log);
            edge.write(writer);
        }
        QStringList arguments{log, "--json", "-"};
        for (const QString& argument : edge.arguments)
            arguments << QString(argument).replace("{dir}", dir.path());
        const CliRun run = report(arguments);
        // Leaves the whole test on a wrong exit code, so later edges do not run. An ASSERT inside
        // an edge's `check` only leaves that function, and the loop goes on with the next edge.
        ASSERT_EQ(run.exit, edge.exit) << run.err.toStdString();
        edge.check(run, dir.path());
    }
}

}  // namespace
