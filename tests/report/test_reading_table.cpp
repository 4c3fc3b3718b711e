// SPDX-License-Identifier: GPL-3.0-or-later
// Every output of a reading against the one readings table, per wiring: the live log's
// columns, the agent's state JSON, InfluxDB fields and Home Assistant discovery, the trend
// series, the site report's statistics and intervals CSV. Each names and includes exactly
// what the table says the wiring measures; the fields three-wire does not measure carry a
// marker value here that no output may show.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>

#include "SyntheticLog.h"
#include "agent/Payloads.h"
#include "app/TrendsPlot.h"
#include "meas/TrendHistory.h"
#include "report/ReportFiles.h"
#include "report/SiteReport.h"

using namespace Synthetic;

namespace {

// Equals 999.99, the number kMarkerText spells, and the two must stay equal. sample() plants this
// one in the fields, while the tests search the JSON outputs for the text, so a mismatch would let
// a leaked field go unseen.
constexpr Decimal kMarker{99999, 2};
const QString kMarkerText = QStringLiteral("999.99");

// The keys three-wire publishes, as the README lists them.
const QStringList kThreeWireKeys{
    "uab",    "ucb", "ia",  "ic",  "uab_ucb", "ucb_ia",    "ia_ic",     "uab_ic",   "uab_ia",
    "ucb_ic", "p1",  "p3",  "q1",  "q3",      "s1",        "s3",        "pt",       "qt",
    "st",     "pf1", "pf3", "pft", "f",       "uab_angle", "ucb_angle", "ia_angle", "ic_angle"};

// One run of the whole suite. `what` becomes the end of the test's name through the generator at
// the bottom, so it must be unique and hold only letters, digits or underscores.
struct WiringCase {
    const char* what;
    MeasFrame::WiringCode wiring;
};

// Runs each test once per wiring. The expected side comes from the readings table and the actual
// side from the output code fed with sample(), so a field shown or dropped against the table makes
// the two differ.
class ReadingTableOutputs : public ::testing::TestWithParam<WiringCase> {
  protected:
    int wiring() const { return GetParam().wiring; }
    // A site in the wiring, with the marker in every field the wiring does not measure (the
    // instrument sends zeros there, which would not tell a leak from a reading).
    NumericReply sample() const {
        NumericReply r = reply(wiring() == MeasFrame::wiring3L ? threeWireSite() : site());
        // Word readings keep what reply() gave them, because the marker is a number. A leaked word
        // is therefore caught by the comparisons of key sets and not by the search for the marker.
        for (int i = 0; i < kLiveFieldCount; ++i)
            if (!measuredIn(Reading(i), wiring()) && !isWord(Reading(i))) r.value[i] = kMarker;
        return r;
    }
    // key -> the reading's text, for what the table says the wiring measures.
    QMap<QString, QString> expectedByKey(const NumericReply& r) const {
        // A map drops a reading whose key another one already has and forgets the table's order.
        // TheTableItself checks that keys are unique, which the comparisons made with this map
        // rely on.
        QMap<QString, QString> out;
        for (const Reading reading : readingsMeasuredIn(wiring()))
            out[QString::fromLatin1(readingKey(reading, wiring()))] = r.text(reading);
        return out;
    }
};

// The other tests take their expectations from the table, so a wrong entry would be wrong on both
// sides there. Here the table is held against the hand-written key list and its own rules.
TEST_P(ReadingTableOutputs, TheTableItself) {
    const std::vector<Reading> measured = readingsMeasuredIn(wiring());
    QSet<QString> keys, names;
    for (const Reading r : measured) {
        const QString key = QString::fromLatin1(readingKey(r, wiring()));
        EXPECT_EQ(key, key.toLower());
        EXPECT_FALSE(keys.contains(key)) << key.toStdString();
        EXPECT_FALSE(names.contains(readingName(r, wiring()))) << key.toStdString();
        keys.insert(key);
        names.insert(readingName(r, wiring()));
    }
    // Four-wire measures all the live fields under the table's plain titles, so the checks on
    // renamed readings below concern three-wire alone.
    if (wiring() == MeasFrame::wiring3L1N) {
        EXPECT_EQ(measured.size(), std::size_t(kLiveFieldCount));
        for (int phase = 1; phase <= 3; ++phase) EXPECT_TRUE(phaseMeasuredIn(phase, wiring()));
        return;
    }
    // The sizes are compared as well as the sets because a key listed twice in kThreeWireKeys
    // would vanish in the set made from it on the next line.
    EXPECT_EQ(QStringList(keys.begin(), keys.end()).size(), kThreeWireKeys.size());
    EXPECT_EQ(keys, QSet<QString>(kThreeWireKeys.begin(), kThreeWireKeys.end()));
    // A line-to-line quantity never goes by a phase quantity's name or key.
    for (const Reading r : measured) {
        const ReadingColumn& row = kReadingColumns[r];
        // A reading that keeps its title in three-wire is skipped. What remains is renamed, such
        // as rdU1, which is Uab here, and its name and key must differ from those of every row,
        // its own included.
        if (QString::fromLatin1(row.title) == readingName(r, wiring())) continue;
        for (const ReadingColumn& other : kReadingColumns) {
            EXPECT_NE(readingName(r, wiring()), QString::fromLatin1(other.title));
            EXPECT_STRNE(readingKey(r, wiring()), other.key);
        }
    }
    EXPECT_FALSE(phaseMeasuredIn(2, wiring()));
    EXPECT_TRUE(phaseMeasuredIn(1, wiring()) && phaseMeasuredIn(3, wiring()));
    // The middle voltage is Uca, what the others leave: only the site report computes it.
    EXPECT_EQ(presenceIn(rdU2, wiring()), Presence::derived);
    EXPECT_EQ(readingName(rdU2, wiring()), "Uca");
}

TEST_P(ReadingTableOutputs, LiveLogColumns) {
    const NumericReply r = sample();
    QByteArray header = ReadingsCsv::liveHeader(),
               row = ReadingsCsv::liveRow(QDateTime::currentDateTime(), r);
    // Header and row both end in CR LF. Left on, the two characters would stick to the last title
    // and the last cell, and that column would match nothing.
    header.chop(2);
    row.chop(2);
    const QList<QByteArray> titles = header.split(','), cells = row.split(',');
    ASSERT_EQ(titles.size(), cells.size());
    QMap<QString, QString> filled;
    // The first two columns are not readings. Empty cells are dropped, so a marker in a column the
    // wiring does not measure would stand out as an extra entry in `filled`.
    for (qsizetype i = 2; i < cells.size(); ++i)
        if (!cells[i].isEmpty()) filled[QString::fromUtf8(titles[i])] = QString::fromUtf8(cells[i]);
    QMap<QString, QString> expected;
    for (const Reading reading : readingsMeasuredIn(wiring()))
        expected[readingColumn(reading, wiring())] = r.text(reading);
    EXPECT_EQ(filled, expected);
}

TEST_P(ReadingTableOutputs, StateJsonInfluxAndDiscovery) {
    const NumericReply r = sample();
    const QDateTime time(QDate(2026, 12, 16), QTime(14, 3, 21, 250), QTimeZone(3600));
    const QMap<QString, QString> expected = expectedByKey(r);

    const QByteArray json = Payload::stateJson(time, r);
    EXPECT_FALSE(json.contains(kMarkerText.toLatin1())) << json.constData();
    QJsonObject state = QJsonDocument::fromJson(json).object();
    // take() removes the wiring as it reads it, and the time goes next, so that what is left in
    // `state` should be exactly the readings' keys.
    EXPECT_EQ(state.take("wiring").toString(), QLatin1String(MeasFrame::wiringName(wiring())));
    state.remove("time");
    const QStringList stateKeys = state.keys();
    EXPECT_EQ(QSet<QString>(stateKeys.begin(), stateKeys.end()),
              QSet<QString>(expected.keyBegin(), expected.keyEnd()));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // The raw bytes are searched because parsing would turn 230.0 into 230 and hide a lost
        // decimal. Sequence readings are words and so stand in quotes, the others are bare
        // numbers.
        const QString quoted = it.key().endsWith("_sequence") ? '"' + it.value() + '"' : it.value();
        EXPECT_TRUE(json.contains(QStringLiteral("\"%1\":%2").arg(it.key(), quoted).toUtf8()))
            << it.key().toStdString();
    }

    const QByteArray line = Payload::influxLine("s1", "m1", time, r);
    const QList<QByteArray> parts = line.split(' ');
    // Line protocol puts a space between the measurement with its tags, the fields and the
    // timestamp. More than three parts would mean an unescaped space in one of them, and parts[1]
    // could not be relied on.
    ASSERT_EQ(parts.size(), 3) << line.constData();
    QMap<QString, QString> fields;
    for (const QByteArray& field : parts[1].split(',')) {
        const qsizetype eq = field.indexOf('=');
        fields[QString::fromLatin1(field.left(eq))] =
            QString::fromLatin1(field.mid(eq + 1)).remove(u'"');
    }
    EXPECT_EQ(fields, expected);

    const QList<RetainedMessage> configs = Payload::discoveryConfigs("s1", "m1", wiring());
    QMap<QString, QString> entities;  // key -> name
    for (const RetainedMessage& m : configs) {
        const QJsonObject config = QJsonDocument::fromJson(m.payload).object();
        // The fourth part of the topic, counted as 3 from zero, is the key. The template must name
        // the same key, since that is how the entity finds its value in the state JSON.
        const QString key = QString::fromUtf8(m.topic).section('/', 3, 3);
        EXPECT_EQ(config["value_template"].toString(),
                  QStringLiteral("{{ value_json.%1 }}").arg(key));
        entities[key] = config["name"].toString();
    }
    QMap<QString, QString> names;
    for (const Reading reading : readingsMeasuredIn(wiring()))
        names[QString::fromLatin1(readingKey(reading, wiring()))] = readingName(reading, wiring());
    // Beside the readings, the agent's energy counters of what the wiring measures.
    for (const EnergyColumn& counter : kEnergyColumns)
        if (measuredIn(counter.from, wiring())) names[counter.key] = counter.name;
    // Two messages on one topic key would collapse into one entry of `entities`, so the number of
    // messages is compared separately from the map.
    EXPECT_EQ(configs.size(), names.size());
    EXPECT_EQ(entities, names);
}

TEST_P(ReadingTableOutputs, TrendSeriesAndLegends) {
    const NumericReply r = sample();
    TrendHistory history;
    const qint64 t0 = QDateTime(QDate(2026, 3, 2), QTime(10, 0)).toMSecsSinceEpoch();
    history.append(t0, r);
    history.append(t0 + 2000, r);
    for (int s = 0; s < TrendHistory::kSeriesCount; ++s) {
        const TrendSeries& series = kTrendSeries[s];
        // One column spans the whole four seconds. Both samples are the same reply, so its maximum
        // is the reading itself, or NaN where the history holds nothing for that series.
        std::array<TrendHistory::Column, 1> column;
        history.columns(s, t0, t0 + 4000, column);
        // A negative wiring marks a series that serves both wirings. Any other value ties it to
        // one, and it must stay empty when the log has the other.
        const bool ownWiring = series.wiring < 0 || series.wiring == wiring();
        SCOPED_TRACE(series.name(wiring()).toStdString());
        if (ownWiring && measuredIn(series.reading, wiring()))
            EXPECT_FLOAT_EQ(column[0].max, float(r[series.reading]->toDouble()));
        else
            EXPECT_TRUE(std::isnan(column[0].max));
    }
    for (int g = 0; g < int(kTrendGroups.size()); ++g) {
        QStringList shown, expected;
        for (const TrendLine& line :
             plotTrends(history, g, wiring(), t0, t0 + 4000, 10, 5, 5).lines)
            if (line.shown) shown << line.name;
        // A group is a run of neighbours in kTrendSeries, from `first` for `count` entries. Both
        // lists keep that order, so the comparison covers the order of the legend as well as its
        // names.
        for (int s = kTrendGroups[g].first; s < kTrendGroups[g].first + kTrendGroups[g].count; ++s)
            if ((kTrendSeries[s].wiring < 0 || kTrendSeries[s].wiring == wiring()) &&
                measuredIn(kTrendSeries[s].reading, wiring()))
                expected << readingName(kTrendSeries[s].reading, wiring());
        EXPECT_EQ(shown, expected) << kTrendGroups[g].title;
    }
}

TEST_P(ReadingTableOutputs, SiteReportStatisticsAndIntervals) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Live.csv");
    const QByteArray rowTail = tail(sample());
    {
        Writer log(path);
        const std::int64_t start = utc(2026, 3, 2, 10, 0, 3600);
        // Twenty minutes at 2 s make 600 rows, two full ten-minute intervals. The block around the
        // Writer ends it before makeReport opens the file.
        for (std::int64_t t = start; t < start + 20 * kMinute; t += 2 * kSecond)
            log.row(t, 3600, rowTail);
    }
    const Report::ReportResult result = Report::makeReport({path}, {});
    ASSERT_TRUE(result.report) << result.error.toStdString();
    const Report::SiteReport& report = *result.report;

    QStringList expected;  // in the report's order
    // The test is for "not absent" instead of "measured", which brings in the derived Uca that the
    // live outputs leave out.
    for (int q = 0; q < Report::kQuantityCount; ++q)
        if (Report::presenceOf(Report::Quantity(q), wiring()) != Presence::absent)
            expected << Report::columnOf(Report::Quantity(q), wiring());
    const QJsonObject statistics =
        QJsonDocument::fromJson(Report::toJson(report)).object()["statistics"].toObject();
    const QStringList named = statistics.keys();
    // A QJsonObject sorts its keys, so the statistics can only be compared as sets. The order of
    // the columns is checked on the CSV header below.
    EXPECT_EQ(QSet<QString>(named.begin(), named.end()),
              QSet<QString>(expected.begin(), expected.end()));
    QByteArray header = Report::intervalsCsv(report);
    header.truncate(header.indexOf("\r\n"));
    EXPECT_EQ(QString::fromUtf8(header), "start,wiring,samples,valid," + expected.join(','));

    if (wiring() == MeasFrame::wiring3L1N) {
        EXPECT_TRUE(expected.startsWith("U1 (V)"));
        return;
    }
    for (const char* name : {"Uab (V)", "Uca (V)", "Ucb (V)", "Ia (A)", "Ic (A)", "P1 (kW)",
                             "P3 (kW)", "PT (kW)", "PF1", "ST (kVA)"})
        EXPECT_TRUE(expected.contains(name)) << name;
    for (const QString& column : expected) {
        EXPECT_FALSE(column.contains(QRegularExpression("^(U[123]|I[123]|In) ")))
            << column.toStdString();
        EXPECT_FALSE(column.contains(QRegularExpression("[PQS]2 |PF2"))) << column.toStdString();
    }
    // Nothing of the markers: the statistics are the three-wire site's own.
    EXPECT_EQ(statistics["Uab (V)"]["mean"].toDouble(), 400.0);
    EXPECT_EQ(statistics["Ucb (V)"]["mean"].toDouble(), 400.0);
    // Uca is computed from the Uab and Ucb phasors and not read from the log, hence a tolerance
    // where the two measured voltages match exactly.
    EXPECT_NEAR(statistics["Uca (V)"]["mean"].toDouble(), 400.0, 0.01);
    EXPECT_FALSE(QJsonDocument(statistics).toJson().contains(kMarkerText.toLatin1()));
}

INSTANTIATE_TEST_SUITE_P(Wirings, ReadingTableOutputs,
                         ::testing::Values(WiringCase{"FourWire", MeasFrame::wiring3L1N},
                                           WiringCase{"ThreeWire", MeasFrame::wiring3L}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
