// SPDX-License-Identifier: GPL-3.0-or-later
// The site report's PDF, read back with poppler (pdftoppm, pdftotext, pdfimages), and the
// window's "Site report…" item.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "SyntheticLog.h"
#include "app/SiteReportItem.h"
#include "app/Translation.h"
#include "report/ReportTexts.h"

using namespace Synthetic;

namespace {

// Offset from UTC in seconds. It goes into `utc()` and into each written row, so the reports print
// their local times with +01:00.
constexpr int kCet = 3600;
// Both the English and the Chinese report are held to this length, and the tests look for sections
// at fixed pages, so a page added to the report changes this number and the page indexes below.
constexpr int kPages = 8;

// Returns standard output only; messages on standard error are dropped. A process that crashed is
// reported as -1, so a caller comparing with 0 does not take a crash for success. Arguments go as
// a list, without a shell, so titles with spaces and commas need no quoting.
QByteArray run(const QString& program, const QStringList& arguments, int* exit = nullptr) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(120000);
    if (exit) *exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

// Words separated by single spaces, as a line wrap leaves them.
QString words(const QString& text) {
    // `simplified()` also turns the padding of `pdftotext -layout` and its form feeds into single
    // spaces. Page boundaries are lost, so a text has to be split into pages before it passes
    // through here.
    return text.simplified();
}

// Each test gets a new fixture and with it a new, empty directory, which is removed with its
// contents at the end. Tests can therefore reuse log names, and the numbered report names (-2, -3)
// begin afresh in each. The pattern is the same throughout: write a log, have the CLI or the menu
// item make the PDF, then search the text poppler extracts from it.
class ReportPdf : public ::testing::Test {
  protected:
    // A day at 2 s: phase 1 at 200 V from 12:00 to 13:20, no rows from 15:00 to 15:30.
    QString dayLog(const QString& name) const {
        Sim::Readings low = site();
        low.volts[0] = 200;
        // Only the time differs between rows of one kind, so the two tails are built once, not for
        // each of the day's rows.
        const QByteArray normal = tail(site()), lowTail = tail(low);
        const std::int64_t start = utc(2026, 3, 2, 0, 0, kCet);
        Writer log(dir.filePath(name));
        for (std::int64_t t = start; t < start + kDay; t += 2 * kSecond) {
            // Minutes since midnight, despite the name: the drop runs from 720 up to but not
            // including 800, the gap from 900 to 930. Both edges fall on 10-minute boundaries, so
            // no interval is partly low or partly empty, and the counts expected of the report are
            // exact.
            const std::int64_t h = (t - start) / kMinute;
            if (h >= 15 * 60 && h < 15 * 60 + 30) continue;
            log.row(t, kCet, h >= 12 * 60 && h < 13 * 60 + 20 ? lowTail : normal);
        }
        // Closed before the path is handed out, as the report is made from the file on disk.
        log.close();
        return dir.filePath(name);
    }
    // Declared once for logs, PDFs and page images alike, so file patterns used in a test must not
    // match the others' names.
    QTemporaryDir dir;
};

TEST_F(ReportPdf, HasItsPagesTextsAndNoPictures) {
    const QString pdf = dir.filePath("site.pdf");
    int exit = -1;
    run(QStringLiteral(KORVANE_CLI),
        {"report", dayLog("Live-20260302-000000.csv"), "--pdf", pdf, "--title",
         "Bakery Smith, main board"},
        &exit);
    ASSERT_EQ(exit, 0);

    // The pages are only counted, so 20 dpi is enough. `pdftoppm` writes one numbered PNG per page
    // under the given prefix.
    run("pdftoppm", {"-r", "20", "-png", pdf, dir.filePath("page")}, &exit);
    ASSERT_EQ(exit, 0);
    EXPECT_EQ(QDir(dir.path()).entryList({"page-*.png"}).size(), kPages);

    // Vector throughout: the charts are paths, not pictures.
    const QByteArray images = run("pdfimages", {"-list", pdf}, &exit);
    ASSERT_EQ(exit, 0);
    EXPECT_EQ(images.count('\n'), 2) << images.toStdString();  // the two header lines only

    // The "-" sends the text to standard output; `-layout` keeps each table row on one line, in
    // column order.
    const QString text = QString::fromUtf8(run("pdftotext", {"-layout", pdf, "-"}, &exit));
    ASSERT_EQ(exit, 0);
    QStringList pages = text.split(u'\f');
    // `pdftotext` ends every page with a form feed, the last one too, so the split leaves an empty
    // ninth piece.
    if (pages.last().trimmed().isEmpty()) pages.removeLast();
    ASSERT_EQ(pages.size(), kPages);
    for (int p = 0; p < kPages; ++p) {
        SCOPED_TRACE(p + 1);
        // The log's own spacing, 2 s.
        EXPECT_TRUE(words(pages[p]).contains(QString::fromLatin1(ReportText::kDisclaimer).arg(2)));
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(kPages)));
    }
    const QString cover = words(pages[0]);
    EXPECT_TRUE(cover.contains("Bakery Smith, main board"));
    // The period ends with its last interval; the readings with the last of them.
    EXPECT_TRUE(cover.contains("Period 2026-03-02 00:00:00+01:00 to 2026-03-03 00:00:00+01:00"));
    EXPECT_TRUE(cover.contains("Readings 2026-03-02 00:00:00+01:00 to 2026-03-02 23:59:58+01:00"));
    // 86400 s at 2 s make 43200 rows; the half hour without rows takes away 900.
    EXPECT_TRUE(cover.contains("Samples 42300, every 2 s"));
    // The threshold here is 4 s. The one spacing above it is from 14:59:58 to 15:30:00.
    EXPECT_TRUE(cover.contains("Gaps 1 (spacings over twice the sampling interval)"));
    // A day has 144 ten-minute intervals, and the three from 15:00 to 15:30 hold no rows.
    EXPECT_TRUE(cover.contains("141 valid, 3 invalid"));
    // 80 minutes at 200 V are 8 intervals of 141 valid ones, 5.67 %, more than the 5 % that EN
    // 50160 allows outside the ±10 % band.
    EXPECT_TRUE(cover.contains("Voltage L1 (V): FAIL"));
    EXPECT_TRUE(cover.contains(QString::fromLatin1(ReportText::kShorterThanAWeek)));
    const QString table = words(pages[1]);
    EXPECT_TRUE(table.contains("EN 50160 (low voltage)"));
    // The share is taken of the valid intervals: 8 / 141 gives 5.67 %, where 8 / 144 would give
    // 5.56 %. All eight low intervals have the same 200 V, and the time shown is the start of the
    // first.
    EXPECT_TRUE(table.contains(QRegularExpression(
        "Voltage L1 \\(V\\) .* 141 8 0 5\\.67 % FAIL 200\\.00 2026-03-02 12:00:00\\+01:00")))
        << table.toStdString();
    EXPECT_EQ(table.count("not assessed"), 3);
    EXPECT_TRUE(table.contains("10-minute voltages against the limits"));
    EXPECT_TRUE(words(pages[2]).contains("Voltage, 10-minute min, mean and max"));
    EXPECT_TRUE(words(pages[5]).contains("Energy over the valid time"));
    EXPECT_TRUE(words(pages[6]).contains("Voltage events"));
    EXPECT_TRUE(words(pages[7]).contains(QString::fromLatin1(ReportText::kNoFinding)));
}

// Three-wire's statistics and energies say what it measures, under its own names.
TEST_F(ReportPdf, ThreeWireNamesItsLineToLineQuantities) {
    // One hour is enough here, since only the names of the quantities are checked and no figures.
    const QString log = dir.filePath("Live-3L.csv");
    {
        // The block ends the writer's life before the CLI opens the log.
        Writer w(log);
        const std::int64_t start = utc(2026, 3, 2, 10, 0, kCet);
        const QByteArray row = tail(threeWireSite());
        for (std::int64_t t = start; t < start + kHour; t += 2 * kSecond) w.row(t, kCet, row);
    }
    const QString pdf = dir.filePath("3L.pdf");
    int exit = -1;
    run(QStringLiteral(KORVANE_CLI), {"report", log, "--pdf", pdf}, &exit);
    ASSERT_EQ(exit, 0);
    // The pages are joined, so a name may stand on any of them, and the absences checked below
    // hold for the whole document.
    const QString text = words(QString::fromUtf8(run("pdftotext", {"-layout", pdf, "-"}, &exit)));
    ASSERT_EQ(exit, 0);
    // Two voltages against phase b, the currents of a and c, and two powers: the quantities of the
    // two-wattmeter method. The third voltage, Uca, is marked as coming from the phasors.
    for (const char* said : {"Uab (V)", "Uca (V) from the phasors", "Ucb (V)", "Ia (A)", "Ic (A)",
                             "P1 (kW)", "P3 (kW)", "P1 / Q1", "P3 / Q3"})
        EXPECT_TRUE(text.contains(QLatin1String(said))) << said;
    // Phase-to-neutral names, and the second power, do not exist in this wiring. The units are
    // part of most search strings, so that a short name such as "In" does not match ordinary
    // words.
    for (const char* never : {"U1 (V)", "U2 (V)", "I1 (A)", "I2 (A)", "In (A)", "P2 (kW)", "PF2"})
        EXPECT_FALSE(text.contains(QLatin1String(never))) << never;
}

// Two voltage leads swapped for the first two hours: those rows' unbalance would be a ratio
// over the wrong sequence (some 60000 %); it is left out, and the report says why.
TEST_F(ReportPdf, LeavesOutTheUnbalanceOfRowsOfAnInverseSequence) {
    Sim::Readings swapped = site();
    // Angles and sequence are both changed, so that a swapped row is consistent in itself. The
    // currents stay as they were, which lets the test tell the two unbalances apart.
    swapped.voltPhasor = {0, 120, 240};
    swapped.voltageSequence = MeasFrame::seqInverse;
    const QByteArray normal = tail(site()), inverse = tail(swapped);
    const std::int64_t start = utc(2026, 3, 2, 8, 0, kCet);
    const QString log = dir.filePath("swapped.csv");
    {
        Writer writer(log);
        // Six hours give 10800 rows, of which the first 3600 are inverse.
        for (std::int64_t t = start; t < start + 6 * kHour; t += 2 * kSecond)
            writer.row(t, kCet, t < start + 2 * kHour ? inverse : normal);
    }
    const QString pdf = dir.filePath("swapped.pdf"), json = dir.filePath("swapped.json");
    int exit = -1;
    run(QStringLiteral(KORVANE_CLI), {"report", log, "--pdf", pdf, "--json", json}, &exit);
    ASSERT_EQ(exit, 0);

    QFile file(json);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject numbers = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(numbers["voltage_inverse_rows"].toInt(), 3600);
    EXPECT_EQ(numbers["voltage_unbalance_reason"],
              QJsonValue("not meaningful until the sequence is corrected"));
    EXPECT_EQ(numbers["current_inverse_rows"].toInt(), 0);
    // A key that is absent reads as undefined, for which `isNull()` is false, so the report has to
    // write the reason as an explicit null.
    EXPECT_TRUE(numbers["current_unbalance_reason"].isNull());
    // Only the four hours wired right are assessed, all well within the limit.
    int unbalanceLines = 0;
    for (const QJsonValue line : numbers["compliance"].toArray()) {
        if (line["parameter"] != "voltage_unbalance") continue;
        ++unbalanceLines;
        // Four hours of six intervals each; the twelve intervals of the swapped leads do not count
        // as valid.
        EXPECT_EQ(line["valid"].toInt(), 24);
        EXPECT_LT(line["worst"].toDouble(), 1.0);
    }
    // The checks in the loop run only when a line is found, so without this count an assessment
    // lacking the parameter would pass.
    EXPECT_EQ(unbalanceLines, 1);

    const QString text = words(QString::fromUtf8(run("pdftotext", {"-layout", pdf, "-"}, &exit)));
    ASSERT_EQ(exit, 0);
    EXPECT_TRUE(
        text.contains("Voltage unbalance u2: not meaningful until the sequence is "
                      "corrected (the sequence is inverse in 3600 of 10800 readings, "
                      "which are left out)."));
    EXPECT_FALSE(text.contains("Current unbalance u2: not meaningful"));
}

TEST_F(ReportPdf, SiteReportItemWritesThePdfBesideTheLogAndOpensIt) {
    QWidget window;
    QMenu menu;
    QAction* exit = menu.addAction("Exit");
    // The item is given the Exit action and places its own before it, which the next line checks.
    SiteReportItem item(&menu, exit, &window);
    EXPECT_EQ(menu.actions().first(), item.action());
    EXPECT_EQ(item.action()->text(), QString::fromUtf8("Site report\u2026"));

    QStringList logs{dayLog("Live-1.csv")};
    QStringList opened, told;
    // The four callbacks stand in for file dialog, options dialog, viewer and message box, so
    // nothing waits for a user. `logs` is captured by reference: assigning to it later changes
    // what the next trigger reads.
    item.chooseLogs = [&] { return logs; };
    item.askOptions = [](const QString&) { return Report::ReportOptions{}; };
    item.open = [&](const QString& pdf) {
        opened << pdf;
        return true;
    };
    item.tell = [&](const QString& text, const QString&) { told << text; };
    QSignalSpy finished(&item, &SiteReportItem::finished);

    const QString first = dir.filePath("Live-1-report.pdf");
    const QString second = dir.filePath("Live-1-report-2.pdf");
    // The same log twice: the first report is kept, and the second gets the next free number.
    for (const QString& expected : {first, second}) {
        item.action()->trigger();
        // `trigger()` returns before the report is done. `wait()` runs the event loop and counts
        // only signals emitted while it waits.
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_EQ(finished.takeFirst().at(0).toString(), expected);
        EXPECT_TRUE(QFile::exists(expected));
        EXPECT_EQ(opened.takeFirst(), expected);
        EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    }

    // A viewer that cannot be started: the operator is told where the report went.
    item.open = [](const QString&) { return false; };
    item.action()->trigger();
    ASSERT_TRUE(finished.wait(60000));
    finished.clear();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.takeFirst().startsWith(QStringLiteral("The site report is saved as %1.")
                                                .arg(dir.filePath("Live-1-report-3.pdf"))));

    // No report: said, and no file.
    logs = {dir.filePath("missing.csv")};
    // A failed report still emits `finished`, with no path, so whoever waits for it is released.
    item.action()->trigger();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.takeFirst().at(0).toString(), QString());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith("No site report: cannot read"))
        << told.first().toStdString();
    EXPECT_TRUE(item.action()->isEnabled());
}

// Under a Chinese locale the menu item, its boxes and the whole PDF are in Chinese, in fonts the
// PDF carries; korvane-cli, which loads no translation, stays English (the test above).
TEST_F(ReportPdf, SiteReportItemSpeaksTheWindowsLanguage) {
    // Installed before the item is constructed, so that its menu text is already translated.
    ASSERT_EQ(installTranslations("zh_CN"), QString());
    QWidget window;
    QMenu menu;
    SiteReportItem item(&menu, menu.addAction("Exit"), &window);
    EXPECT_EQ(item.action()->text(), "现场报告…");
    QStringList logs{dayLog("Live-1.csv")}, told;
    QString pdf;
    item.chooseLogs = [&] { return logs; };
    item.askOptions = [](const QString&) { return Report::ReportOptions{}; };
    item.open = [&](const QString& path) { return !(pdf = path).isEmpty(); };
    item.tell = [&](const QString& text, const QString&) { told << text; };
    QSignalSpy finished(&item, &SiteReportItem::finished);
    item.action()->trigger();
    ASSERT_TRUE(finished.wait(60000));
    logs = {dir.filePath("missing.csv")};
    item.action()->trigger();
    ASSERT_TRUE(finished.wait(60000));
    // Translations apply to the whole application, and other tests expect English. The language
    // goes back before the assertions below, any of which could end the test early.
    installTranslations("en");

    // Two reports were run but one message is expected: the successful one says nothing.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith("未生成现场报告：")) << told.first().toStdString();
    int exit = -1;
    QStringList pages =
        QString::fromUtf8(run("pdftotext", {"-layout", pdf, "-"}, &exit)).split(u'\f');
    ASSERT_EQ(exit, 0);
    if (pages.last().trimmed().isEmpty()) pages.removeLast();
    ASSERT_EQ(pages.size(), kPages);
    EXPECT_TRUE(pages[0].contains("现场报告：EN 50160评估、负载与电能")) << pages[0].toStdString();
    // A wrapped line leaves a space in `words()`, which Chinese text does not have, so the
    // searched part must fit on one line.
    EXPECT_TRUE(words(pages[0]).contains("参考性评估：由每2秒轮询一次的读数汇总而成"));
    // `arg()` replaces every occurrence of the lowest-numbered marker, so one call fills in both
    // numbers: page 8 of 8.
    EXPECT_TRUE(pages[kPages - 1].contains(QStringLiteral("第%1页，共%1页").arg(kPages)));
    EXPECT_FALSE(pages.join(u'\f').contains("Page ")) << pages.join(u'\f').toStdString();
}

// The item asks what the report says of its site, takes only a nominal voltage the report
// takes, writes the answers into the PDF and offers them again for the next report.
TEST_F(ReportPdf, SiteReportItemAsksForTitleNominalValuesSiteAndInstrument) {
    QWidget window;
    QMenu menu;
    SiteReportItem item(&menu, menu.addAction("Exit"), &window);
    const QString log = dayLog("Live-2.csv");
    item.chooseLogs = [&] { return QStringList{log}; };
    item.open = [](const QString&) { return true; };
    QStringList told;
    item.tell = [&](const QString& text, const QString&) { told << text; };
    QSignalSpy finished(&item, &SiteReportItem::finished);

    // Runs `answer` on the dialog once it is shown, modal, inside the item's trigger.
    auto withDialog = [&](const std::function<void(SiteReportDialog&)>& answer) {
        bool seen = false;
        // Queued before the trigger, because the trigger blocks in the dialog's own event loop,
        // and that loop is what fires the timer.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<SiteReportDialog*>(QApplication::activeModalWidget());
            // A failed assertion leaves only this lambda; `seen` then stays false and the check
            // after the trigger fails too.
            ASSERT_NE(dialog, nullptr);
            seen = true;
            answer(*dialog);
        });
        item.action()->trigger();
        EXPECT_TRUE(seen);
    };
    // Fields are found by object name, so renaming one in the dialog breaks these lookups.
    auto edit = [](SiteReportDialog& d, const char* name) {
        return d.findChild<QLineEdit*>(QLatin1String(name));
    };
    // Clicks the real button, so the dialog's own check of the input runs as it does for a user.
    auto ok = [](SiteReportDialog& d) {
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    };

    withDialog([&](SiteReportDialog& d) {
        // The log's base name is offered as a placeholder, not as text.
        EXPECT_EQ(edit(d, "ReportTitle")->placeholderText(), "Live-2");
        edit(d, "ReportTitle")->setText("Mill Road substation, feeder 3");
        edit(d, "ReportSite")->setText("Mill Road 12");
        edit(d, "ReportInstrument")->setText("KV-3 no. 4711");
        auto* frequency = d.findChild<QComboBox*>("ReportFrequency");
        // Chosen by the entry's data, the string "60", independent of the wording shown.
        frequency->setCurrentIndex(frequency->findData("60"));
        // Below the range, not a number, and "nan", which Qt parses as a valid double and which
        // compares false with both limits, so a plain test for too low or too high would let it
        // through.
        for (const char* wrong : {"12", "abc", "nan"}) {
            edit(d, "ReportNominal")->setText(wrong);
            ok(d);
            EXPECT_TRUE(d.isVisible()) << wrong;
            EXPECT_TRUE(
                d.findChild<QLabel*>("ReportProblem")->text().contains("from 50 to 1000 V"));
        }
        edit(d, "ReportNominal")->setText("240");
        ok(d);
        EXPECT_FALSE(d.isVisible());
    });
    ASSERT_TRUE(finished.wait(60000));
    const QString pdf = finished.takeFirst().at(0).toString();
    ASSERT_FALSE(pdf.isEmpty()) << told.join('\n').toStdString();
    int exit = 0;
    const QString text = words(QString::fromUtf8(run("pdftotext", {"-layout", pdf, "-"}, &exit)));
    ASSERT_EQ(exit, 0);
    for (const char* said : {"Mill Road substation, feeder 3", "Site Mill Road 12",
                             "Instrument KV-3 no. 4711", "nominal 240 V phase to neutral, 60 Hz"})
        EXPECT_TRUE(text.contains(QLatin1String(said))) << said;

    // The next report offers the same answers; cancelled, none is made.
    withDialog([&](SiteReportDialog& d) {
        // Now real text instead of a placeholder: the accepted answers were kept by the item, the
        // dialog itself being gone.
        EXPECT_EQ(edit(d, "ReportTitle")->text(), "Mill Road substation, feeder 3");
        EXPECT_EQ(edit(d, "ReportNominal")->text(), "240");
        EXPECT_EQ(d.findChild<QComboBox*>("ReportFrequency")->currentData(), "60");
        EXPECT_EQ(edit(d, "ReportInstrument")->text(), "KV-3 no. 4711");
        d.reject();
    });
    EXPECT_TRUE(item.action()->isEnabled());
    // The first report's signal was taken out above, so any entry here would come from the
    // cancelled run.
    EXPECT_EQ(finished.size(), 0);
}

}  // namespace
