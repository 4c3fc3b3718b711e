// SPDX-License-Identifier: GPL-3.0-or-later
// The language the window picks (--lang, else the system's locale), and the main window, the
// phasor window and the site report dialog in Chinese and, under C, in the program's own English.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

#include "app/PhasorWindow.h"
#include "app/SiteReportItem.h"
#include "app/TForm1.h"
#include "app/Translation.h"
#include "app/WindowStatus.h"
#include "link/PortErrors.h"
#include "protocol/FrameEncoder.h"
#include "protocol/RequestFrame.h"
#include "sim/InstrumentModel.h"
#include "tests/support/FakeComm.h"
#include "tests/support/QtPrinters.h"

namespace {

NumericReply liveReply(MeasFrame::WiringCode wiring, Sim::Miswire miswire) {
    const Sim::Frame frame = Sim::InstrumentModel({.miswire = miswire}).liveFrame(wiring, 3);
    RecBuffer rec{};
    std::copy(frame.begin(), frame.end(), rec.begin());
    return decodeReply(rec);
}

// Each test starts from the system locale C and no translation, and leaves them so.
class Language : public ::testing::Test {
  protected:
    void SetUp() override { use(QLocale::c(), QString()); }
    void TearDown() override { use(QLocale::c(), QString()); }
    static QString use(const QLocale& system, const QString& option) {
        QLocale::setDefault(system);
        return installTranslations(option);
    }
};

TEST_F(Language, FollowsTheOptionElseTheSystemLocale) {
    struct Case {
        const char* system;
        const char* option;
        const char* title;
        bool told;  // the user is told the language is missing
    };
    const Case cases[] = {
        {"C", "", "Phasor diagram", false},  {"en_US", "", "Phasor diagram", false},
        {"zh_CN", "", "相量图", false},      {"zh_CN", "en", "Phasor diagram", false},
        {"C", "zh_CN", "相量图", false},     {"en_GB", "zh-CN", "相量图", false},
        {"C", "zh", "相量图", false},        {"fr_FR", "", "Phasor diagram", false},
        {"C", "fr", "Phasor diagram", true}, {"zh_CN", "xx", "Phasor diagram", true},
        {"C", "C", "Phasor diagram", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " --lang " + c.option);
        const QString told =
            use(QLocale(QString::fromLatin1(c.system)), QString::fromLatin1(c.option));
        EXPECT_EQ(PhasorWindow::tr("Phasor diagram"), QString::fromUtf8(c.title));
        if (c.told) {
            EXPECT_TRUE(told.contains(QString::fromLatin1(c.option))) << told.toStdString();
            EXPECT_TRUE(told.contains("en, zh_CN")) << told.toStdString();
        } else {
            EXPECT_EQ(told, QString());
        }
    }
    // A later call replaces what an earlier one installed.
    use(QLocale::c(), "zh_CN");
    use(QLocale::c(), "en");
    EXPECT_EQ(PhasorWindow::tr("Phasor diagram"), "Phasor diagram");
}

// A count says "1 row" in English too, whether English is asked for or the locale's.
TEST_F(Language, CountsAgreeWithTheirNumber) {
    const struct {
        const char* system;
        const char* option;
        const char* one;
        const char* two;
    } cases[] = {
        {"C", "", "Logging to %1, 1 row", "Logging to %1, 2 rows"},
        {"zh_CN", "en", "Logging to %1, 1 row", "Logging to %1, 2 rows"},
        {"fr_FR", "", "Logging to %1, 1 row", "Logging to %1, 2 rows"},
        {"C", "zh_CN", "正在记录到%1，1行", "正在记录到%1，2行"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " --lang " + c.option);
        use(QLocale(QString::fromLatin1(c.system)), QString::fromLatin1(c.option));
        EXPECT_EQ(WindowStatus::tr("Logging to %1, %n rows", nullptr, 1), QString::fromUtf8(c.one));
        EXPECT_EQ(WindowStatus::tr("Logging to %1, %n rows", nullptr, 2), QString::fromUtf8(c.two));
    }
}

TEST_F(Language, LoadsQtsOwnTexts) {
    EXPECT_EQ(availableLanguages(), QStringList({"en", "zh_CN"}));
    const auto cancel = [] {
        return QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text();
    };
    EXPECT_EQ(cancel(), "Cancel");
    use(QLocale::c(), "zh_CN");
    EXPECT_EQ(cancel(), "取消");
}

struct PhasorTexts {
    QString title, head, finding, unbalance;
};

PhasorTexts phasorTexts(MeasFrame::WiringCode wiring, Sim::Miswire miswire) {
    PhasorWindow window([] { return LinkHealth::Connected; });
    const QString title = window.windowTitle(), head = window.findingsText();
    window.liveReply(liveReply(wiring, miswire));
    return {title, head, window.findingsText(), window.unbalanceText()};
}

TEST_F(Language, PhasorWindowInChineseAndInEnglish) {
    const PhasorTexts english = phasorTexts(MeasFrame::wiring3L1N, Sim::Miswire::swappedU2U3);
    EXPECT_EQ(english.title, "Phasor diagram");
    EXPECT_EQ(english.head, "Waiting for live readings.");
    EXPECT_EQ(english.finding,
              "\u2022 The voltage sequence is inverse: swap two voltage leads. The clamps are "
              "checked once the voltage leads are right.");
    EXPECT_TRUE(english.unbalance.startsWith(
        "Voltage unbalance u2: not meaningful until the sequence is corrected\n"
        "Voltage unbalance u0: not meaningful until the sequence is corrected\n"
        "Current unbalance u2: "));

    use(QLocale::c(), "zh_CN");
    const PhasorTexts chinese = phasorTexts(MeasFrame::wiring3L1N, Sim::Miswire::swappedU2U3);
    EXPECT_EQ(chinese.title, "相量图");
    EXPECT_EQ(chinese.head, "正在等待实时读数。");
    EXPECT_EQ(chinese.finding,
              "\u2022 电压相序为逆序：请对调两根电压测试线。电压测试线接对后再检查电流钳。");
    EXPECT_TRUE(
        chinese.unbalance.startsWith("电压不平衡度u2：相序纠正前无意义\n"
                                     "电压不平衡度u0：相序纠正前无意义\n"
                                     "电流不平衡度u2："))
        << chinese.unbalance.toStdString();
    // Three-wire names its clamps Ia and Ic inside the translated finding too.
    const PhasorTexts threeWire = phasorTexts(MeasFrame::wiring3L, Sim::Miswire::i1OnL2);
    EXPECT_TRUE(threeWire.finding.contains("Ia")) << threeWire.finding.toStdString();
    EXPECT_FALSE(threeWire.finding.contains("I1 ")) << threeWire.finding.toStdString();
}

QStringList dialogTexts() {
    SiteReportDialog dialog({}, "Site", nullptr);
    QStringList texts{dialog.windowTitle()};
    const auto* form = dialog.findChild<QFormLayout*>();
    for (int row = 0; row < form->rowCount(); ++row)
        texts << static_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget())->text();
    for (const QAbstractButton* button : dialog.findChild<QDialogButtonBox*>()->buttons())
        texts << button->text();
    return texts;
}

TEST_F(Language, SiteReportDialogInChineseAndInEnglish) {
    EXPECT_EQ(dialogTexts(),
              QStringList({"Site report", "&Title:", "&Nominal voltage (V):", "Nominal &frequency:",
                           "&Site:", "&Instrument:", "&Measured by:", "OK", "Cancel"}));
    use(QLocale::c(), "zh_CN");
    EXPECT_EQ(dialogTexts(),
              QStringList({"现场报告", "标题(&T)：", "标称电压（V）(&N)：", "标称频率(&F)：",
                           "现场(&S)：", "仪器(&I)：", "测量人员(&M)：", "确定", "取消"}));
}

// What the main window shows of its own: menus, a toolbar button, a designed caption and a
// name, the link box, the status bar, the message line's words and the About box.
struct MainTexts {
    QStringList menus, views;
    QString read, group, name, link, status, message, aboutTitle, about;
    QStringList withoutKey;  // menu items without a key a keyboard types after their "&"
};

MainTexts mainTexts() {
    FakeComm comm;
    comm.devicePresent = false;
    InstrumentSession session(comm);
    TForm1 form(session);
    MainTexts t;
    for (const QAction* menu : form.menuBar()->actions()) {
        t.menus << menu->text();
        for (const QAction* item : menu->menu()->actions()) {
            if (item->isSeparator()) continue;
            if (menu->menu()->objectName() == "View1") t.views << item->text();
            const qsizetype at = item->text().indexOf(u'&');
            const QChar key = at >= 0 ? item->text().at(at + 1) : QChar();
            if (key.unicode() >= 128 || !key.isLetterOrNumber()) t.withoutKey << item->text();
        }
    }
    t.read = form.findChild<QAbstractButton*>("BitBtn1")->text();
    t.group = form.findChild<QGroupBox*>("GroupBox5")->title();
    t.name = form.findChild<QLabel*>("nameU1")->text();
    t.link = form.findChild<QLineEdit*>("Edit2")->text();
    t.status = form.findChild<QLabel*>("PortStatus")->text();
    t.message = form.download().message(DownloadNews::notFinished);
    QTimer::singleShot(0, [&t] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        t.aboutTitle = box->windowTitle();
        t.about = box->text();
        box->accept();
    });
    form.BitBtn4Click();
    return t;
}

TEST_F(Language, MainWindowInChineseAndInEnglish) {
    const MainTexts english = mainTexts();
    EXPECT_EQ(english.menus, QStringList({"&File", "&View", "&Help"}));
    EXPECT_EQ(english.views, QStringList({"&Phasor diagram", "&Trends", "&3L-1N", "3&L", "&OnLine1",
                                          "O&nLine2", "OnL&ine3", "&Data"}));
    EXPECT_EQ(english.read, "Read");
    EXPECT_EQ(english.group, "Voltage/Current");
    EXPECT_EQ(english.name, " U1:");
    EXPECT_EQ(english.link, " Unconnect");
    EXPECT_EQ(english.status,
              "no instrument answers: check the cable and that the instrument is on");
    EXPECT_EQ(english.message, "Not finished downloading, please download again");
    EXPECT_EQ(english.aboutTitle, "Project");
    EXPECT_EQ(english.about,
              "Korvane Plus V1.0 \rContact us for more information!\r"
              "Thank you for using our product.");
    EXPECT_EQ(english.withoutKey, QStringList());

    use(QLocale::c(), "zh_CN");
    const MainTexts chinese = mainTexts();
    EXPECT_EQ(chinese.menus, QStringList({"文件(&F)", "查看(&V)", "帮助(&H)"}));
    // Names without a letter to underline get a free one after them.
    EXPECT_EQ(chinese.views, QStringList({"相量图(&A)", "趋势(&B)", "&3L-1N", "3&L", "实时&1",
                                          "实时&2", "实时3(&C)", "数据(&D)"}));
    EXPECT_EQ(chinese.read, "读取");
    EXPECT_EQ(chinese.group, "电压/电流");
    EXPECT_EQ(chinese.name, " U1:");
    EXPECT_EQ(chinese.link, " 未连接");
    EXPECT_EQ(chinese.status, "没有仪器应答：请检查电缆，并确认仪器已开机");
    EXPECT_EQ(chinese.message, "下载未完成，请重新下载");
    EXPECT_EQ(chinese.aboutTitle, "Korvane Plus") << "the program's name, not the word Project";
    EXPECT_EQ(chinese.about,
              "Korvane Plus V1.0 \r如需更多信息，请联系我们！\r感谢您使用我们的产品。");
    EXPECT_EQ(chinese.withoutKey, QStringList());
}

// Every text the main window shows, with its tooltips and menu items.
QStringList shownTexts(const TForm1& form) {
    QStringList texts;
    for (const QWidget* w : form.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&form)) continue;
        texts << w->toolTip();
        if (const auto* label = qobject_cast<const QLabel*>(w)) texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(w)) texts << button->text();
        if (const auto* group = qobject_cast<const QGroupBox*>(w)) texts << group->title();
        if (const auto* edit = qobject_cast<const QLineEdit*>(w)) texts << edit->text();
    }
    for (const QMenu* menu : form.findChildren<QMenu*>())
        for (const QAction* item : menu->actions()) texts << item->text() << item->toolTip();
    return texts;
}

// The Chinese window walked through its states, the failures included: no English sentence or
// word anywhere (names such as "3L-1N" and "Korvane Plus" are neither).
TEST_F(Language, ChineseWindowShowsNoEnglishSentence) {
    use(QLocale::c(), "zh_CN");
    // Two English words, or a text of one English word alone (" Static").
    const QRegularExpression sentence(
        QStringLiteral("[A-Za-z]{2,}[,:;]? [a-z]{2,}|^\\s*[A-Za-z][a-z]{3,}[.:]?\\s*$"));
    FakeComm comm;
    // The port's own words, in the window's language.
    comm.openError = portOpenError("/dev/ttyUSB0", QSerialPort::UnsupportedOperationError, {});
    InstrumentSession session(comm);
    TForm1 form(session);
    form.show();
    const Sim::InstrumentModel model({3, 4, 1});
    const auto answer = [&] {
        const FakeComm::Bytes& request = comm.written.back();
        comm.receive(*model.answer(request.data(), request.size()));
    };
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"first start", [] {}},
        {"a port that refuses", [&] { session.link.ComFindTimer(); }},
        {"a reading",
         [&] {
             comm.openError.clear();
             session.link.ComFindTimer();
             comm.receive(wordFrame(HandshakeWord));
             form.findChild<QAbstractButton*>("RadioButton1")->click();
             do session.link.comunicationTimer();
             while (session.state().LastRegAddr == regRecordCount);
             answer();
             form.findChild<QAbstractButton*>("Button4")->click();  // the sequences' page
         }},
        {"a Read cut short",
         [&] {
             form.findChild<QAbstractButton*>("Button5")->click();
             form.BitBtn1Click();
             answer();  // the count
             form.download().senddataoneTimer();
             answer();  // record 1
             comm.lose();
         }},
    };
    for (const auto& [step, run] : steps) {
        run();
        QApplication::processEvents();
        for (const QString& text : shownTexts(form))
            EXPECT_FALSE(text.contains(sentence)) << step << ": " << text.toStdString();
    }
}

}  // namespace
