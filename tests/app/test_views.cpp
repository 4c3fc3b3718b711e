// SPDX-License-Identifier: GPL-3.0-or-later
// The windows beyond the panel: the phasor diagram and the trends render offscreen without a
// warning in both wirings, say when the readings are stale, and the live log item writes a
// row per reply and tells where.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QAction>
#include <QChartView>
#include <QCoreApplication>
#include <QDateTimeAxis>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "app/LiveLogItem.h"
#include "app/PhasorWindow.h"
#include "app/TForm1.h"
#include "app/TrendsWindow.h"
#include "link/SerialComm.h"
#include "meas/LiveReadings.h"
#include "protocol/RequestFrame.h"
#include "sim/InstrumentModel.h"
#include "tests/support/FakeComm.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestClock.h"

namespace {

NumericReply liveReply(MeasFrame::WiringCode wiring, double second,
                       Sim::Miswire miswire = Sim::Miswire::none) {
    const Sim::Frame frame = Sim::InstrumentModel({.miswire = miswire}).liveFrame(wiring, second);
    RecBuffer rec{};
    std::copy(frame.begin(), frame.end(), rec.begin());
    return decodeReply(rec);
}

// Fails the test on any warning Qt prints while `draw` runs.
class NoWarnings {
  public:
    NoWarnings() { previous_ = qInstallMessageHandler(&NoWarnings::handle); }
    ~NoWarnings() { qInstallMessageHandler(previous_); }

  private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        // The offscreen platform says so of every window it shows.
        if (text.contains("does not support propagateSizeHints")) return;
        if (type != QtDebugMsg && type != QtInfoMsg) ADD_FAILURE() << text.toStdString();
    }
    QtMessageHandler previous_;
};

int pixelsOf(const QImage& image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
    return n;
}

TEST(PhasorWindow, DrawsTheArrowsAndTheCheckInBothWirings) {
    NoWarnings quiet;
    for (auto wiring : {MeasFrame::wiring3L1N, MeasFrame::wiring3L}) {
        SCOPED_TRACE(int(wiring));
        LinkHealth health = LinkHealth::Connected;
        PhasorWindow window([&] { return health; });
        window.show();
        const QDateTime t0 = QDateTime::currentDateTime();
        window.liveReply(liveReply(wiring, 3), t0);
        // Three-wire: a note may say what else reads the same.
        EXPECT_TRUE(window.findingsText().startsWith("No wiring fault found."));
        const QImage picture = window.grab().toImage();
        // Yellow, green and red arrows; no green one in the three-wire wiring (no U2, I2).
        EXPECT_GT(pixelsOf(picture, QColor(255, 215, 0)), 50);
        EXPECT_GT(pixelsOf(picture, QColor(230, 40, 40)), 50);
        EXPECT_EQ(pixelsOf(picture, QColor(0, 200, 0)) > 50, wiring == MeasFrame::wiring3L1N);

        EXPECT_TRUE(window.findChild<QLabel*>("PhasorLegend")->text().contains("solid"));
        EXPECT_TRUE(window.findChild<QLabel*>("PhasorLegend")->text().contains("dashed"));
        // Each phasor's magnitude and angle: four in three-wire, six in four-wire.
        EXPECT_EQ(window.readingsText().count('\n') + 1, wiring == MeasFrame::wiring3L ? 4 : 6);
        // Three-wire measures line-to-line voltages: named so, never U1 or U3.
        const bool threeWire = wiring == MeasFrame::wiring3L;
        EXPECT_TRUE(window.readingsText().startsWith(threeWire ? "Uab  " : "U1  "));

        // Two clamps on one conductor: their arrows coincide, their labels do not.
        window.liveReply(liveReply(wiring, 4, Sim::Miswire::i1OnL2), t0.addSecs(1));
        // Three-wire names the clamp after its line current; with no second clamp on that
        // conductor, its place is listed among those equally possible.
        EXPECT_TRUE(window.findingsText().contains(
            threeWire ? "): Ia on phase 2\n" : "Clamp I1 sits on the conductor of phase 2."))
            << window.findingsText().toStdString();
        const auto labels = window.diagram()->labelRects();
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(labels[i].intersects(labels[j])) << i << " and " << j;

        // No reply for a few seconds, or the link down: stale, the arrows grey and the findings
        // as of the last reply, until the next reply.
        window.checkStale(t0.addSecs(3));
        EXPECT_EQ(window.staleText(), "");
        EXPECT_FALSE(window.findingsText().startsWith("As of"));
        window.checkStale(t0.addSecs(6));
        EXPECT_EQ(window.staleText(),
                  "Stale: no live reading for 5 s. The diagram shows the reply of 5 s ago.");
        EXPECT_TRUE(window.findingsText().startsWith("As of " + t0.addSecs(1).toString("HH:mm:ss") +
                                                     ":\n"));
        const QImage stale = window.diagram()->grab().toImage();
        EXPECT_EQ(pixelsOf(stale, QColor(255, 215, 0)), 0);
        EXPECT_EQ(pixelsOf(stale, QColor(230, 40, 40)), 0);
        EXPECT_GT(pixelsOf(stale, QColor(120, 120, 120)), 50);
        window.liveReply(liveReply(wiring, 7), t0.addSecs(7));
        EXPECT_EQ(window.staleText(), "");
        EXPECT_TRUE(window.findingsText().startsWith("No wiring fault found."));
        EXPECT_GT(pixelsOf(window.diagram()->grab().toImage(), QColor(255, 215, 0)), 50);

        // A lead that reads nothing is drawn without head or label.
        window.liveReply(liveReply(wiring, 8, Sim::Miswire::missingU3), t0.addSecs(8));
        const auto arrows = window.diagram()->arrows();
        const auto u3 =
            std::ranges::find(arrows, QString(threeWire ? "Ucb" : "U3"), &PhasorArrow::label);
        ASSERT_NE(u3, arrows.end());
        EXPECT_TRUE(u3->missing);
        EXPECT_TRUE(window.diagram()->labelRects()[u3 - arrows.begin()].isNull());
        health = LinkHealth::Lost;
        window.checkStale(t0.addSecs(8));
        EXPECT_TRUE(window.staleText().startsWith("Stale: the instrument's port is lost."));
        health = LinkHealth::Silent;
        window.checkStale(t0.addSecs(8));
        EXPECT_TRUE(window.staleText().startsWith("Stale: the instrument is silent."));
    }
}

// A finding pointed at or clicked shows its arrows: they stand out, and a dashed arrow with an
// open head shows where each belongs. A click holds it while the replies say it.
TEST(PhasorWindow, AFindingShowsItsArrowsInTheDiagram) {
    NoWarnings quiet;
    PhasorWindow window([] { return LinkHealth::Connected; });
    window.show();
    const QDateTime t0 = QDateTime::currentDateTime();
    window.liveReply(liveReply(MeasFrame::wiring3L1N, 3, Sim::Miswire::missingU3), t0);
    ASSERT_EQ(window.findingLabels().size(), 1u);
    QLabel* finding = window.findingLabels()[0];
    EXPECT_TRUE(window.findingsText().startsWith("\u2022 U3 is missing"));
    EXPECT_TRUE(window.diagram()->marks().named.empty());
    // Red on the dark ground is phase 3, drawn however smoothly.
    auto reddish = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.red() > 120 && c.green() < 90 && c.blue() < 90;
            }
        return n;
    };
    const int redBefore = reddish(window.diagram()->grab().toImage());

    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QCoreApplication::sendEvent(finding, &enter);
    EXPECT_EQ(window.diagram()->marks().named, std::vector<QString>{"U3"});
    ASSERT_EQ(window.diagram()->marks().expected.size(), 1u);
    EXPECT_EQ(window.diagram()->marks().expected[0].label, "U3");
    // The missing lead's short line, and now a full-length arrow where U3 belongs.
    EXPECT_GT(reddish(window.diagram()->grab().toImage()), redBefore + 100);
    QCoreApplication::sendEvent(finding, &leave);
    EXPECT_TRUE(window.diagram()->marks().named.empty());

    QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), finding->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(finding, &click);
    EXPECT_EQ(window.selectedFinding(), 0);
    window.liveReply(liveReply(MeasFrame::wiring3L1N, 4, Sim::Miswire::missingU3), t0.addSecs(1));
    EXPECT_EQ(window.diagram()->marks().named, std::vector<QString>{"U3"});
    // Another fault: the finding held is no longer said.
    window.liveReply(liveReply(MeasFrame::wiring3L1N, 5, Sim::Miswire::clampsReversed),
                     t0.addSecs(2));
    EXPECT_EQ(window.selectedFinding(), std::nullopt);
    EXPECT_TRUE(window.diagram()->marks().named.empty());
    // Reached with Tab: selected, in three-wire named as measured.
    window.liveReply(liveReply(MeasFrame::wiring3L, 6, Sim::Miswire::i1OnL2), t0.addSecs(3));
    ASSERT_FALSE(window.findingLabels().empty());
    QFocusEvent tabbedIn(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(window.findingLabels()[0], &tabbedIn);
    EXPECT_EQ(window.selectedFinding(), 0);
    EXPECT_EQ(window.diagram()->marks().named, (std::vector<QString>{"Ia", "Ic"}));
}

// Two voltage leads swapped turn the voltages the inverse way: no ratio over the wrong
// sequence, in either wiring.
TEST(PhasorWindow, NoUnbalanceFigureOverAnInverseSequence) {
    PhasorWindow window([] { return LinkHealth::Connected; });
    window.liveReply(liveReply(MeasFrame::wiring3L1N, 3, Sim::Miswire::swappedU2U3));
    const QStringList lines = window.unbalanceText().split('\n');
    EXPECT_EQ(lines[0], "Voltage unbalance u2: not meaningful until the sequence is corrected");
    EXPECT_EQ(lines[1], "Voltage unbalance u0: not meaningful until the sequence is corrected");
    EXPECT_TRUE(
        QRegularExpression("^Current unbalance u2: \\d+\\.\\d %$").match(lines[2]).hasMatch())
        << lines[2].toStdString();
    window.liveReply(liveReply(MeasFrame::wiring3L, 4, Sim::Miswire::swappedU2U3));
    EXPECT_TRUE(window.unbalanceText().startsWith(
        "Voltage unbalance u2: not meaningful until the sequence is corrected\nCurrent"));
    window.liveReply(liveReply(MeasFrame::wiring3L1N, 5));
    EXPECT_TRUE(window.unbalanceText().startsWith("Voltage unbalance u2: 0."));
    EXPECT_TRUE(window.unbalanceText().contains("(EN 50160 limit: 2 %)"));
}

int pointsOf(const std::vector<QLineSeries*>& runs) {
    int n = 0;
    for (const QLineSeries* run : runs) n += run->count();
    return n;
}

TEST(TrendsWindow, DrawsEveryGroupInBothWiringsAndSavesAPicture) {
    NoWarnings quiet;
    QTemporaryDir dir;
    for (auto wiring : {MeasFrame::wiring3L1N, MeasFrame::wiring3L}) {
        SCOPED_TRACE(int(wiring));
        TrendsWindow window;
        window.show();
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000);
        for (int s = 0; s < 120; s += 2) window.liveReply(liveReply(wiring, s), t0.addSecs(s));
        for (int g = 0; g < int(kTrendGroups.size()); ++g) {
            window.chooseGroup(g);
            ASSERT_EQ(window.lines().size(), std::size_t(kTrendGroups[g].count));
            // No two quantities of one chart in one colour: Uab is not U1's yellow.
            QSet<QRgb> colours;
            for (const auto& runs : window.lines()) colours << runs[0]->pen().color().rgb();
            EXPECT_EQ(colours.size(), kTrendGroups[g].count) << g;
            for (const auto& runs : window.lines()) {
                QLineSeries* line = runs[0];
                // Unbroken: one line per quantity, all of it in the legend's.
                if (line->isVisible()) {
                    EXPECT_EQ(runs.size(), 1u);
                    EXPECT_GE(line->count(), 60) << line->name().toStdString();
                }
            }
        }
        QStringList voltages;
        window.chooseGroup(0);
        for (const auto& runs : window.lines())
            if (runs[0]->isVisible()) voltages << runs[0]->name();
        const QStringList expected = wiring == MeasFrame::wiring3L ? QStringList{"Uab", "Ucb"}
                                                                   : QStringList{"U1", "U2", "U3"};
        EXPECT_EQ(voltages, expected);
        const int firstIndex = wiring == MeasFrame::wiring3L ? 3 : 0;
        QLineSeries* first = window.lines()[firstIndex][0];

        // Paused: replies are kept but not drawn until resumed.
        window.setPaused(true);
        const int drawn = first->count();
        window.liveReply(liveReply(wiring, 120), t0.addSecs(120));
        EXPECT_EQ(first->count(), drawn);
        window.setPaused(false);
        EXPECT_GT(first->count(), drawn);

        // A range chosen with the mouse is held and drawn at full detail; reset follows again.
        QDateTimeAxis* axis = window.timeAxis();
        axis->setRange(t0.addSecs(30), t0.addSecs(60));
        ASSERT_GE(first->count(), 15);
        for (const QPointF& p : first->points()) {
            EXPECT_GE(p.x(), t0.addSecs(30).toMSecsSinceEpoch());
            EXPECT_LT(p.x(), t0.addSecs(60).toMSecsSinceEpoch());
        }
        window.liveReply(liveReply(wiring, 122), t0.addSecs(122));
        EXPECT_EQ(axis->max(), t0.addSecs(60)) << "a zoomed chart does not move";
        // Zoomed into one sample: no line, a dot at its own time.
        axis->setRange(t0.addMSecs(29'900), t0.addMSecs(30'100));
        QScatterSeries* dots = window.dots()[firstIndex];
        EXPECT_EQ(first->count(), 0);
        ASSERT_EQ(dots->count(), 1);
        EXPECT_EQ(dots->at(0).x(), t0.addSecs(30).toMSecsSinceEpoch());
        window.resetZoom();
        EXPECT_EQ(axis->min(), t0);
        EXPECT_GE(axis->max(), t0.addSecs(122));
        EXPECT_EQ(dots->count(), 0);

        const QString png = dir.filePath(QStringLiteral("trends-%1.png").arg(int(wiring)));
        EXPECT_EQ(window.savePng(png), "");
        EXPECT_FALSE(QImage(png).isNull());
        EXPECT_TRUE(window.savePng(png).contains("already exists"));
    }
}

// Where no reading came, the line breaks: each run is a line of its own, one legend entry
// per quantity; Save as PNG tells where the picture went.
TEST(TrendsWindow, BreaksTheLinesAndTellsWhereThePictureWent) {
    NoWarnings quiet;
    TrendsWindow window;
    window.show();
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    for (int s = 0; s < 60; s += 2)
        window.liveReply(liveReply(MeasFrame::wiring3L1N, s), t0.addSecs(s));
    window.breakLines();
    for (int s = 62; s < 100; s += 2)
        window.liveReply(liveReply(MeasFrame::wiring3L1N, s), t0.addSecs(s));
    for (int s = 140; s < 180; s += 2)  // after 40 s without a reply
        window.liveReply(liveReply(MeasFrame::wiring3L1N, s), t0.addSecs(s));
    const std::vector<QLineSeries*>& u1 = window.lines()[0];
    ASSERT_EQ(u1.size(), 3u);
    EXPECT_EQ(pointsOf(u1), 30 + 19 + 20);
    EXPECT_LT(u1[0]->points().last().x(), u1[1]->points().first().x());
    QStringList legend;
    QCoreApplication::processEvents();  // the legend lays out its markers
    for (QLegendMarker* marker : window.chartView()->chart()->legend()->markers())
        if (marker->isVisible()) legend << marker->label();
    EXPECT_EQ(legend, (QStringList{"U1", "U2", "U3"}));
    // Zoomed in before the first break: the lines of the later runs are left empty.
    window.timeAxis()->setRange(t0, t0.addSecs(50));
    EXPECT_EQ(pointsOf(u1), u1[0]->count());
    EXPECT_GE(u1[0]->count(), 25);

    QTemporaryDir dir;
    QString told;
    window.choosePath = [&](const QString&) { return dir.filePath("chart.png"); };
    window.showSaved = [&](const QString& path) { told = path; };
    window.findChild<QPushButton*>("SavePng")->click();
    EXPECT_EQ(told, dir.filePath("chart.png"));
    EXPECT_FALSE(QImage(told).isNull());
}

// What the screen shows is what the chart draws: no pixels left of an old point or tick where
// no reading is, as the window resizes and a lone sample after a break becomes a line. The lone
// sample is a dot at its own time, out of the legend.
TEST(TrendsWindow, LeavesNothingOfOldPointsOnTheScreen) {
    TrendsWindow window;
    window.show();
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    auto onScreenAsDrawn = [&] {
        QCoreApplication::processEvents();
        const QImage screen = window.screen()->grabWindow(window.winId()).toImage();
        const QImage drawn = window.grab().toImage();
        return screen.convertToFormat(QImage::Format_RGB32) ==
               drawn.convertToFormat(QImage::Format_RGB32);
    };
    for (int s = 0; s < 100; ++s)
        window.liveReply(liveReply(MeasFrame::wiring3L1N, s), t0.addSecs(s));
    QCoreApplication::processEvents();
    window.breakLines();
    window.liveReply(liveReply(MeasFrame::wiring3L1N, 130), t0.addSecs(130));
    ASSERT_EQ(window.dots()[0]->count(), 1);
    EXPECT_EQ(window.dots()[0]->at(0).x(), t0.addSecs(130).toMSecsSinceEpoch());
    EXPECT_TRUE(window.dots()[0]->isVisible());
    for (QLegendMarker* marker : window.chartView()->chart()->legend()->markers(window.dots()[0]))
        EXPECT_FALSE(marker->isVisible());
    for (int s = 131; s < 134; ++s) {
        SCOPED_TRACE(s);
        window.liveReply(liveReply(MeasFrame::wiring3L1N, s), t0.addSecs(s));
        EXPECT_TRUE(onScreenAsDrawn());
    }
    EXPECT_EQ(window.dots()[0]->count(), 0);
    window.resize(window.width() - 120, window.height() - 60);
    window.liveReply(liveReply(MeasFrame::wiring3L1N, 134), t0.addSecs(134));
    EXPECT_TRUE(onScreenAsDrawn());
}

// The windows beyond the panel fit the screen, also where a scale factor leaves few pixels of
// their own (app_views_scaled runs this at 1.5): every button can be reached.
TEST(ViewWindows, FitTheScreen) {
    PhasorWindow phasor([] { return LinkHealth::Connected; });
    phasor.liveReply(liveReply(MeasFrame::wiring3L1N, 0));
    TrendsWindow trends;
    for (QWidget* window : {static_cast<QWidget*>(&phasor), static_cast<QWidget*>(&trends)}) {
        SCOPED_TRACE(window->objectName().toStdString());
        window->show();
        QCoreApplication::processEvents();
        const QRect screen = window->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(window->frameGeometry()))
            << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " on "
            << screen.width() << "x" << screen.height();
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            const QRect place(button->mapTo(window, QPoint(0, 0)), button->size());
            EXPECT_TRUE(window->rect().contains(place)) << button->text().toStdString();
            EXPECT_GE(button->width(), button->minimumSizeHint().width())
                << button->text().toStdString();
        }
    }
}

TEST(LiveLogItem, WritesARowPerReplyAndSaysWhere) {
    QTemporaryDir dir;
    QWidget window;
    QMenu menu;
    QAction* exit = menu.addAction("Exit");
    LiveLogItem item(&menu, exit, &window);
    EXPECT_EQ(menu.actions().first(), item.action());
    EXPECT_EQ(item.action()->text(), QString::fromUtf8("Log live readings\u2026"));
    EXPECT_TRUE(LiveLogItem::defaultPath(QDateTime(QDate(2026, 12, 16), QTime(14, 3, 21)))
                    .endsWith("/Korvane/Live-20261216-140321.csv"));

    const QString path = dir.filePath("live.csv");
    QString proposed;
    item.choosePath = [&](const QString& p) {
        proposed = p;
        return path;
    };
    QStringList told;
    item.tell = [&](const QString& text, const QString& folder) { told << text << folder; };

    item.liveReply(liveReply(MeasFrame::wiring3L1N, 1));  // not logging yet
    item.action()->trigger();
    EXPECT_TRUE(item.action()->isChecked());
    EXPECT_TRUE(item.action()->toolTip().contains(path));
    item.liveReply(liveReply(MeasFrame::wiring3L1N, 2));
    item.liveReply(liveReply(MeasFrame::wiring3L1N, 3));
    item.action()->trigger();
    EXPECT_FALSE(item.action()->isChecked());
    EXPECT_EQ(told, (QStringList{path + " holds 2 rows of live readings.", dir.path()}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("\r\n"), 3);

    // The same name again: refused, the item stays off and the file as it was.
    told.clear();
    item.action()->trigger();
    EXPECT_FALSE(item.action()->isChecked());
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[0].contains("already exists")) << told[0].toStdString();
    EXPECT_EQ(QFile(path).size(), file.size());
}

// A live log to live.csv in a scratch folder, started and one row long; what its box told.
struct LoggingOneRow {
    LoggingOneRow() {
        item.choosePath = [this](const QString&) { return path; };
        item.tell = [this](const QString& text, const QString&) { told << text; };
        item.action()->trigger();
        item.liveReply(liveReply(MeasFrame::wiring3L1N, 1));
    }

    QTemporaryDir dir;
    QWidget window;
    QMenu menu;
    LiveLogItem item{&menu, menu.addAction("Exit"), &window};
    const QString path = dir.filePath("live.csv");
    QStringList told;
};

// A row the file system refuses (here past the process's file size limit, as on a full disk):
// the log is cut back to its last complete row, stops, and the box says why.
TEST(LiveLogItem, StopsWithCompleteRowsWhenTheFileCannotGrow) {
    LoggingOneRow log;
    LiveLogItem& item = log.item;
    const QString& path = log.path;
    const QStringList& told = log.told;
    const qint64 complete = QFile(path).size();

    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = complete + 100;  // room for a part of the next row
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    item.liveReply(liveReply(MeasFrame::wiring3L1N, 2));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    QCoreApplication::processEvents();  // the box comes after the reply has been handled

    EXPECT_FALSE(item.action()->isChecked());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("after its last complete row")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(" holds 1 rows ")) << told[0].toStdString();
    EXPECT_EQ(QFile(path).size(), complete);
}

TEST(LiveLogItem, StopsWhenTheFileIsGone) {
    LoggingOneRow log;
    LiveLogItem& item = log.item;
    const QString& path = log.path;
    const QStringList& told = log.told;
    ASSERT_TRUE(QFile::remove(path));
    item.liveReply(liveReply(MeasFrame::wiring3L1N, 2));
    QCoreApplication::processEvents();

    EXPECT_FALSE(item.action()->isChecked());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(path + " is gone (deleted, moved, or its file system "
                                          "unmounted); the live log stopped."))
        << told[0].toStdString();
}

TEST(MainWindow, ViewMenuSitsBetweenFileAndHelp) {
    SerialComm comm(PortList({"/nonexistent/tty"}));
    InstrumentSession session(comm);
    TForm1 form(session);
    QStringList menus;
    for (QAction* a : form.menuBar()->actions()) menus << QString(a->text()).remove(u'&');
    EXPECT_EQ(menus, (QStringList{"File", "View", "Help"}));
    form.findChild<QAction*>("PhasorWindowItem")->trigger();
    EXPECT_TRUE(form.phasorWindow().isVisible());
    form.findChild<QAction*>("TrendsWindowItem")->trigger();
    EXPECT_TRUE(form.trendsWindow().isVisible());
}

// The panel shows a stored record that comes after its download ended, as it always did;
// the windows beyond it take only confirmed replies to live requests.
TEST(MainWindow, OnlyRepliesToLiveRequestsReachTheWindowsBeyondThePanel) {
    FakeComm comm;
    InstrumentSession session(comm);
    Link& link = session.link;
    const TestClock clock;
    link.setClock(clock);
    TForm1 form(session);
    link.ComFindTimer();
    comm.receive(wordFrame(HandshakeWord));
    ASSERT_EQ(link.st.Connected, 1);
    const Sim::InstrumentModel model;
    const TrendHistory& trends = form.trendsWindow().history();

    link.sendRecordRequest(1);  // asked by a Read that ended before the answer came
    const Sim::Frame record = model.recordFrame(1);
    comm.receive(record);
    RecBuffer shown{};
    std::copy(record.begin(), record.end(), shown.begin());
    EXPECT_EQ(form.logic().control("DataU1").caption, liveCaptions(shown)[0]);
    EXPECT_EQ(trends.sampleCount(), 0u);

    link.SendDat(1, 3, 0, regLive3L1N, 0, 0);
    comm.receive(model.liveFrame(MeasFrame::wiring3L1N, 0));
    EXPECT_EQ(trends.sampleCount(), 1u);
    link.SendDat(1, 3, 0, regLive3L1N, 0, 0);
    comm.receive(wordFrame(20));  // a count reply late after the live request
    EXPECT_EQ(trends.sampleCount(), 1u);
    EXPECT_EQ(link.counts().droppedByShape, 1);
}

}  // namespace
