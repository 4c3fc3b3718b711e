// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's additions around the designed controls, over a fake port: the status bar's
// reasons, the keys, Save As, the questions before a Read or unsaved records are lost, and the
// colours under a dark theme.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/DesignedWidgets.h"
#include "app/FocusRing.h"
#include "app/LiveLogItem.h"
#include "app/PhasorWindow.h"
#include "app/TForm1.h"
#include "app/Translation.h"
#include "app/TrendsWindow.h"
#include "app/WindowStatus.h"
#include "link/SerialComm.h"
#include "protocol/FrameEncoder.h"
#include "protocol/RequestFrame.h"
#include "sim/InstrumentModel.h"
#include "tests/support/FakeComm.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestClock.h"

namespace {

// The text of the modal box `trigger` opens, which is then closed; empty when none opened.
QString boxTextOf(const std::function<void()>& trigger) {
    QString text;
    // Gone with this call when no box came up.
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    closer.start(0);
    trigger();
    return text;
}

class WindowFeatures : public ::testing::Test {
  protected:
    WindowFeatures() {
        session.link.setClock(clock);
        form.confirm = [this](const QString& question) {
            questions << question;
            return answer;
        };
        form.show();
    }

    template <typename W = QWidget>
    W* find(const char* name) {
        W* w = form.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The whole text: the label shortens its paths where the bar is narrow.
    QString portStatus() { return find<QLabel>("PortStatus")->toolTip(); }

    void connect() {
        session.link.ComFindTimer();
        comm.receive(wordFrame(HandshakeWord));
    }
    void answerRequest() { answerFrom(model); }
    void answerFrom(const Sim::InstrumentModel& instrument) {
        const FakeComm::Bytes& request = comm.written.back();
        comm.receive(*instrument.answer(request.data(), request.size()));
    }
    // The instrument found, the records view shown and a Read of 3 records started, with the
    // first one filed.
    void startRead() {
        connect();
        answerRequest();
        find<QAbstractButton>("Button5")->click();
        find<QAbstractButton>("BitBtn1")->click();
        answerRequest();  // the count
        form.download().senddataoneTimer();
        answerRequest();  // record 1
    }

    const Sim::InstrumentModel model{{3, 4, 1}};
    FakeComm comm;
    TestClock clock;
    InstrumentSession session{comm};
    TForm1 form{session};
    QStringList questions;
    bool answer = false;
};

TEST_F(WindowFeatures, StatusBarSaysWhyNoInstrumentIsConnected) {
    const struct {
        const char* kind;
        QString openError;  // as the port tells it
        bool devicePresent;
        QString chosenPort;
        QString said;
    } cases[] = {
        {"permission",
         "permission denied on /dev/ttyUSB0: add your user to the dialout group (sudo usermod -aG "
         "dialout $USER) and log in again",
         false, "", "add your user to the dialout group"},
        {"busy",
         "/dev/ttyUSB0 is busy: another program is using it or holds its lock; close that "
         "program and try again",
         false, "", "another program is using it"},
        {"no such device", "", false, "/dev/ttyUSB7", "no such port: /dev/ttyUSB7"},
        {"nothing answers", "", true, "",
         "no answer on /dev/fake: check the cable and that the instrument is on"},
    };
    for (const auto& c : cases) {
        comm.openError = c.openError;
        comm.devicePresent = c.devicePresent;
        form.status().setChosenPort(c.chosenPort);
        session.link.st.ScanComNum = 1;
        session.link.ComFindTimer();
        EXPECT_TRUE(portStatus().contains(c.said)) << c.kind << ": " << portStatus().toStdString();
        // The next slot has no port behind it: the reason found stands.
        comm.openError.clear();
        comm.devicePresent = false;
        session.link.ComFindTimer();
        EXPECT_TRUE(portStatus().contains(c.said)) << c.kind << ": " << portStatus().toStdString();
    }

    // Two ports, one busy and one silent: both are told.
    form.status().setChosenPort({});
    session.link.st.ScanComNum = 1;
    comm.openError = cases[1].openError;
    comm.devicePresent = false;
    session.link.ComFindTimer();
    comm.openError.clear();
    comm.devicePresent = true;
    session.link.ComFindTimer();
    EXPECT_EQ(portStatus(), cases[1].openError + "; " + cases[3].said);

    connect();
    EXPECT_EQ(portStatus(), "/dev/fake") << "the device in use, once connected";
    comm.lose();
    EXPECT_TRUE(portStatus().startsWith("/dev/fake was lost at 12:00:00"))
        << portStatus().toStdString();

    // A port chosen now (the Port menu lets the instrument go as lost): its answer is the news
    // at once, not the port let go.
    form.status().setChosenPort("/dev/fake-other");
    EXPECT_EQ(portStatus(), "Only /dev/fake-other is probed: no such port: /dev/fake-other");
    comm.openError = cases[1].openError;
    session.link.st.ScanComNum = 1;
    session.link.ComFindTimer();
    EXPECT_EQ(portStatus(), "Only /dev/fake-other is probed: " + cases[1].openError);
}

// Every menu and item can be reached by its key, no two in one place share one, and no two
// actions share a shortcut.
TEST_F(WindowFeatures, EveryMenuAndItemHasItsOwnKey) {
    SerialComm ports(PortList({"/dev/ttyKORVANE0", "tcp://127.0.0.1:4001"}));
    form.offerPorts(ports);
    const auto keyOf = [](const QString& text) {
        const qsizetype at = text.indexOf(u'&');
        return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
    };
    QSet<QChar> menuKeys;
    QSet<QString> shortcuts;
    for (QAction* menuAction : form.menuBar()->actions()) {
        const QChar menuKey = keyOf(menuAction->text());
        EXPECT_FALSE(menuKey.isNull()) << menuAction->text().toStdString();
        EXPECT_FALSE(menuKeys.contains(menuKey)) << menuAction->text().toStdString();
        menuKeys << menuKey;
        QSet<QChar> itemKeys;
        for (QAction* item : menuAction->menu()->actions()) {
            if (item->isSeparator()) continue;
            const QChar key = keyOf(item->text());
            EXPECT_FALSE(key.isNull()) << item->text().toStdString();
            EXPECT_FALSE(itemKeys.contains(key)) << item->text().toStdString();
            itemKeys << key;
            const QString shortcut = item->shortcut().toString();
            if (shortcut.isEmpty()) continue;
            EXPECT_FALSE(shortcuts.contains(shortcut)) << shortcut.toStdString();
            shortcuts << shortcut;
        }
    }
}

TEST_F(WindowFeatures, WindowKeysWorkFromThePhasorWindowAndF10OpensTheMenus) {
    form.findChild<QAction*>("PhasorWindowItem")->trigger();
    PhasorWindow& phasor = form.phasorWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&phasor));
    QTest::keyClick(phasor.windowHandle(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(form.trendsWindow().isVisible());

    // The trends window's own Ctrl+S saves its picture: the window's Save does not take it.
    for (QAction* item : form.trendsWindow().actions()) EXPECT_NE(item->objectName(), "read1");

    form.trendsWindow().close();
    phasor.close();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }));
    QTest::keyClick(&form, Qt::Key_F10);
    EXPECT_EQ(form.menuBar()->activeAction(), form.menuBar()->actions().constFirst());
}

// The control with the focus has a frame around it, which follows the focus.
TEST_F(WindowFeatures, FocusFrameFollowsTheFocus) {
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }));
    for (const char* name : {"BitBtn1", "Button5"}) {
        QWidget* control = find(name);
        control->setFocus(Qt::TabFocusReason);
        const QWidget* ring = form.designArea()->findChild<FocusRing*>();
        ASSERT_NE(ring, nullptr);
        EXPECT_TRUE(ring->isVisible()) << name;
        const QRect framed(control->mapTo(form.designArea(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(ring->geometry().contains(framed) && ring->geometry() != framed) << name;
    }
}

TEST_F(WindowFeatures, ManualOpensOrSaysWhereItIs) {
    QStringList opened;
    form.openManual = [&](const QString& path) {
        opened << path;
        return true;
    };
    EXPECT_EQ(boxTextOf([&] { form.findChild<QAction*>("Manual1")->trigger(); }), "");
    EXPECT_EQ(opened, QStringList{TForm1::manualPath()});
    form.openManual = [](const QString&) { return false; };
    EXPECT_TRUE(boxTextOf([&] {
                    form.findChild<QAction*>("Manual1")->trigger();
                }).contains(TForm1::manualPath()));
    EXPECT_TRUE(boxTextOf([&] {
                    form.findChild<QAction*>("FirstSteps1")->trigger();
                }).startsWith("First steps"));
}

TEST_F(WindowFeatures, WiringAndPageKeysAreTheButtons) {
    form.findChild<QAction*>("RadioButton2Item")->trigger();
    EXPECT_TRUE(find<QAbstractButton>("RadioButton2")->isChecked());
    EXPECT_EQ(session.state().WiringMode, MeasFrame::wiring3L);
    form.findChild<QAction*>("Button5Item")->trigger();
    EXPECT_TRUE(find("StringGrid1")->isVisible());
    form.findChild<QAction*>("Button2Item")->trigger();
    EXPECT_TRUE(find("GroupBox2")->isVisible());
}

TEST_F(WindowFeatures, SaveAsWritesNothingForAnEmptyGridAndTheWorkbookWhereAsked) {
    QTemporaryDir dir;
    QStringList asked;
    form.chooseSavePath = [&](const QString&) {
        asked << dir.filePath("site.xlsx");
        return asked.last();
    };
    form.showWorkbook = [](const QString&) { return true; };
    startRead();
    find<QAbstractButton>("BitBtn3")->click();  // Clear
    EXPECT_EQ(boxTextOf([&] { form.findChild<QAction*>("SaveAs1")->trigger(); }),
              "No records to save");
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    find<QAbstractButton>("BitBtn1")->click();
    answerRequest();
    form.download().senddataoneTimer();
    for (int record = 1; record <= 3; ++record) answerRequest();
    ASSERT_EQ(session.state().Downloading, 0);
    EXPECT_EQ(boxTextOf([&] { form.findChild<QAction*>("SaveAs1")->trigger(); }), "");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(QFileInfo(asked.first()).size() > 0);
}

TEST_F(WindowFeatures, AsksBeforeARunningReadOrUnsavedRecordsAreLost) {
    startRead();
    // No: the Read goes on.
    find<QAbstractButton>("Button1")->click();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(session.state().Downloading, 1);
    form.close();
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions.last().startsWith("A Read is running")) << questions.last().toStdString();

    // Cancel ends it as a page change does, and says what was kept.
    find<QPushButton>("CancelRead")->click();
    EXPECT_EQ(session.state().Downloading, 0);
    EXPECT_EQ(find<QLineEdit>("Edit7")->text(), "Not finished downloading, please download again");
    EXPECT_EQ(find<QLabel>("ReadStatus")->text(), "Read cancelled: 1 of 3 records kept.");
    EXPECT_EQ(form.grid().grid().text(1, 1), "NO:1");

    form.close();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(questions.last(), "The records read have not been saved. Quit without saving them?");
    find<QAbstractButton>("BitBtn3")->click();  // Clear: nothing left to lose
    questions.clear();
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(WindowFeatures, StatusBarShowsTheReadsProgress) {
    startRead();
    auto* progress = find<QWidget>("ReadProgress");
    EXPECT_TRUE(QTest::qWaitFor([&] { return find<QPushButton>("CancelRead")->isVisible(); }));
    answerRequest();
    // Shown at the pace of the grid.
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress->property("value").toInt() == 2; }));
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->property("maximum").toInt(), 3);
    EXPECT_TRUE(progress->property("text").toString().startsWith("2 of 3"))
        << progress->property("text").toString().toStdString();
    answerRequest();  // the last record is shown at once
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(find<QPushButton>("CancelRead")->isVisible());
}

TEST_F(WindowFeatures, StatusBarShowsTheLiveLogAndItsPause) {
    // English as korvane speaks it, which counts "1 row".
    installTranslations(QStringLiteral("en"));
    QTemporaryDir dir;
    const QString path = dir.filePath("live.csv");
    form.liveLog().choosePath = [&](const QString&) { return path; };
    form.liveLog().tell = [](const QString&, const QString&) {};
    auto* logStatus = find<QLabel>("LogStatus");
    EXPECT_FALSE(logStatus->isVisible());
    connect();
    find<QAbstractButton>("RadioButton1")->click();
    form.liveLog().action()->trigger();
    do session.link.comunicationTimer();
    while (session.state().LastRegAddr == regRecordCount);
    answerRequest();
    EXPECT_TRUE(logStatus->isVisible());
    // The count first, which changes; the whole path in the tooltip.
    EXPECT_EQ(logStatus->text(), "1 row \u2192 live.csv");
    EXPECT_EQ(logStatus->toolTip(), "Logging to " + path + ", 1 row");
    find<QAbstractButton>("Button5")->click();
    const QString paused = " (paused: the live readings stop in the records view)";
    EXPECT_EQ(logStatus->text(), "1 row \u2192 live.csv" + paused);
    EXPECT_EQ(logStatus->toolTip(), "Logging to " + path + ", 1 row" + paused);
    form.liveLog().action()->trigger();
    EXPECT_FALSE(logStatus->isVisible());
}

// Continue Read reads the last record kept again; another instrument's record there means the
// records changed, and all of them are read again rather than two sets mixed.
TEST_F(WindowFeatures, ContinueReadStartsOverWhenTheRecordsChanged) {
    startRead();
    answerRequest();  // record 2
    comm.lose();
    // Beside the Continue Read button, the message line does not ask to download again.
    EXPECT_EQ(find<QLineEdit>("Edit7")->text(),
              "Not finished downloading: 2 of 3 records kept. Continue Read reads on from "
              "record 3.");
    ASSERT_TRUE(session.downloadContinuable());

    const Sim::InstrumentModel other{{3, 9, 1}};
    connect();
    answerFrom(other);  // the count
    QList<int> filed;
    QObject::connect(&session, &InstrumentSession::recordFiled,
                     [&](int recordNo) { filed << recordNo; });
    form.findChild<QAction*>("ContinueRead1")->trigger();
    answerFrom(other);  // the count
    form.download().senddataoneTimer();
    answerFrom(other);  // record 2 again: not the one kept
    ASSERT_TRUE(QTest::qWaitFor([&] { return comm.registers().back() == regRecordCount; }));
    EXPECT_TRUE(find<QLabel>("ReadStatus")->text().startsWith("The instrument's records changed"));
    answerFrom(other);
    form.download().senddataoneTimer();
    for (int record = 1; record <= 3; ++record) answerFrom(other);
    EXPECT_EQ(filed, (QList<int>{2, 1, 2, 3}));
    EXPECT_EQ(find<QLineEdit>("Edit7")->text(), "Download successful.");
    EXPECT_FALSE(session.downloadContinuable());
}

// Under a dark theme the link box and the records grid keep their designed colours, and their
// texts stand out from their backgrounds, measured on the pixels.
TEST(DarkTheme, LinkBoxAndGridTextsAreReadable) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    const QPalette before = QApplication::palette();
    QApplication::setPalette(dark);

    FakeComm comm;
    InstrumentSession session(comm);
    TForm1 form(session);
    form.show();
    session.link.ComFindTimer();
    comm.receive(wordFrame(HandshakeWord));
    const Sim::InstrumentModel model({1, 1, 1});
    const FakeComm::Bytes& request = comm.written.back();
    comm.receive(*model.answer(request.data(), request.size()));
    form.findChild<QAbstractButton*>("Button5")->click();
    form.findChild<QAbstractButton*>("BitBtn1")->click();
    comm.receive(*model.answer(comm.written.back().data(), comm.written.back().size()));
    form.download().senddataoneTimer();
    comm.receive(*model.answer(comm.written.back().data(), comm.written.back().size()));
    ASSERT_EQ(form.grid().grid().text(1, 1), "NO:1");

    // The darkest and the lightest pixel of a box: its text and its background.
    const auto contrastIn = [](QWidget* w, QRect area) {
        const QImage image = w->grab(area).toImage();
        QColor darkest(255, 255, 255), lightest(0, 0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.lightness() < darkest.lightness()) darkest = c;
                if (c.lightness() > lightest.lightness()) lightest = c;
            }
        return contrastRatio(darkest, lightest);
    };
    for (const char* box : {"Edit1", "Edit2"}) {
        auto* edit = form.findChild<QLineEdit*>(box);
        EXPECT_GE(contrastIn(edit, edit->rect().adjusted(3, 3, -3, -3)), 4.5) << box;
    }
    auto* grid = form.findChild<QWidget*>("StringGrid1");
    auto* view = grid->findChild<QWidget*>("qt_scrollarea_viewport");
    ASSERT_NE(view, nullptr);
    EXPECT_GE(contrastIn(view, QRect(2, 2, 86, 20)), 4.5) << "the grid's first cell";
    QApplication::setPalette(before);
}

// A desktop style that paints the window dark (as Adwaita-Dark does), where it is installed;
// else Fusion with a dark palette of its own, which the style, not the program, sets.
class DarkStyle : public QProxyStyle {
  public:
    DarkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    QPalette standardPalette() const override {
        QPalette dark(QColor(53, 53, 53), QColor(45, 45, 45));
        dark.setColor(QPalette::WindowText, QColor(238, 238, 238));
        dark.setColor(QPalette::ButtonText, QColor(238, 238, 238));
        dark.setColor(QPalette::Text, QColor(238, 238, 238));
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        return dark;
    }
    void polish(QPalette& palette) override { palette = standardPalette(); }
};

// The most common colour of an area, which is what lies behind its text, and the colour among
// the rest that stands out from it most, which is its text: their contrast.
double paintedContrast(QWidget* w, const QRect& area) {
    const QImage image = w->grab(area).toImage();
    QMap<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    QRgb behind = counts.firstKey();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > counts[behind]) behind = it.key();
    double best = 1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        best = std::max(best, contrastRatio(QColor(it.key()), QColor(behind)));
    return best;
}

TEST(DarkTheme, CaptionsAndWiringChoiceAreReadableUnderADarkStyle) {
    const QString before = QApplication::style()->name();
    QStyle* style = QStyleFactory::create(QStringLiteral("Adwaita-Dark"));
    QApplication::setStyle(style ? style : new DarkStyle);
    ASSERT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    {
        FakeComm comm;
        InstrumentSession session(comm);
        TForm1 form(session);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        const auto textArea = [](QWidget* w) {
            QStyleOptionButton option;
            option.initFrom(w);
            if (qobject_cast<QAbstractButton*>(w) && !qobject_cast<QPushButton*>(w))
                return w->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, w);
            return w->rect();
        };
        for (const char* name : {"Label1", "Label2", "RadioButton1", "RadioButton2"}) {
            auto* w = form.findChild<QWidget*>(name);
            EXPECT_GE(paintedContrast(w, textArea(w)), 4.5) << name;
        }
        // The "Mode" title above the group's frame.
        auto* mode = form.findChild<QWidget*>("GroupBox4");
        EXPECT_GE(paintedContrast(mode, QRect(0, 0, 100, 20)), 4.5) << "Mode";
    }
    QApplication::setStyle(before);
}

// The window takes the download's retry time as korvane-cli does, and refuses one it cannot use.
TEST(WindowOptions, RetryAfterOutOfRangeIsRefused) {
    const ProgramRun run = runProgram(KORVANE_WINDOW, {"--retry-after", "50"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(
        run.err.contains("korvane: --retry-after takes milliseconds from 100 to 60000, or auto"))
        << run.err.toStdString();
}

}  // namespace
