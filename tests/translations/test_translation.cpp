// SPDX-License-Identifier: GPL-3.0-or-later
// The language the window picks (--lang, else the system's locale), and the phasor window and
// the site report dialog in Chinese and, under C, in the program's own English.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <algorithm>

#include "app/PhasorWindow.h"
#include "app/SiteReportItem.h"
#include "app/Translation.h"
#include "sim/InstrumentModel.h"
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
        chinese.unbalance.startsWith("电压不平衡度 u2：相序纠正前无意义\n"
                                     "电压不平衡度 u0：相序纠正前无意义\n"
                                     "电流不平衡度 u2："))
        << chinese.unbalance.toStdString();
    // Three-wire names its clamps Ia and Ic inside the translated finding too.
    const PhasorTexts threeWire = phasorTexts(MeasFrame::wiring3L, Sim::Miswire::i1OnL2);
    EXPECT_TRUE(threeWire.finding.contains("电流钳 Ia ")) << threeWire.finding.toStdString();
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

}  // namespace
