// SPDX-License-Identifier: GPL-3.0-or-later
// The window on the offscreen platform: its controls as designed, its start
// state, menu, About box, Exit, and the clicks it forwards to the logic.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include "app/DesignedWidgets.h"
#include "app/FolderBox.h"
#include "app/RecordsView.h"
#include "app/TForm1.h"
#include "app/TrendsWindow.h"
#include "meas/LiveReadings.h"
#include "protocol/RequestFrame.h"
#include "sim/InstrumentModel.h"
#include "tests/support/FakeComm.h"
#include "tests/support/GridFill.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingExcel.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestClock.h"

namespace {

// One control as the window's design gives it.
struct Look {
    // Looked up through find(), so it must equal the widget's objectName exactly. The names also
    // go into a set that is compared with the names found in the window, so a misspelt row fails
    // twice: once as missing and once as an extra.
    const char* name;
    const char* parent;            // nullptr: the client area
    int left, top, width, height;  // width 0: sizes itself to its text
    const char* caption;           // nullptr: not a text control
    TColor background;             // clNone: paints nothing of its own
    Face face;
    // A negative value is a pixel size, so -29 means a font of 29 pixels. A positive value is the
    // height of the whole line cell, which gives a smaller font: NamePhase1 is the one row that
    // uses it. expectFont() tells the two apart by the sign.
    int fontHeight;
    bool bold, underline;
    TColor fontColour;
};

// One-letter names keep each row of the table below on a single line. Inside Window::find() the
// template parameter W hides this W.
constexpr Face W = Face::MSSansSerif, S = Face::SimSun, G = Face::SimSunGB;
// The degree sign is written as an escape and compared through QString::fromUtf8, so the literal
// has to reach the program encoded as UTF-8.
const char* const kDeg = "  360.0\u00b0";

// clang-format off
const Look kLooks[] = {
    {"BitBtn1", nullptr, 8, 8, 89, 81, "Read", clNone, S, -16, false, false, clWindowText},
    {"BitBtn2", nullptr, 113, 8, 89, 81, "Save", clNone, S, -16, false, false, clWindowText},
    {"BitBtn3", nullptr, 218, 8, 89, 81, "Clear", clNone, S, -16, false, false, clWindowText},
    {"BitBtn4", nullptr, 328, 8, 89, 81, "Help", clNone, S, -16, false, false, clWindowText},
    {"BitBtn5", nullptr, 435, 8, 89, 81, "Exit", clNone, S, -16, false, false, clWindowText},
    {"Edit1", nullptr, 540, 8, 129, 27, " Com Status ", clMoneyGreen, S, -19, false, false, clWindowText},
    {"Edit2", nullptr, 540, 62, 129, 27, " Unconnect", clMoneyGreen, S, -19, false, false, clWindowText},
    {"Label1", nullptr, 540, 103, 0, 0, "Save", clNone, S, -29, false, false, clWindowText},
    {"Label2", nullptr, 540, 125, 0, 0, "Total", clNone, S, -29, false, false, clWindowText},
    {"Edit3", nullptr, 632, 122, 105, 37, "      ", clAqua, S, -29, true, false, clWindowText},
    {"GroupBox4", nullptr, 8, 95, 515, 82, "Mode", clNone, W, -16, true, true, clBlue},
    {"GroupBox1", nullptr, 8, 191, 801, 431, "", clSilver, W, -11, false, false, clBlue},
    {"GroupBox2", nullptr, 8, 191, 801, 431, "", clSkyBlue, W, -11, false, false, clBlue},
    {"GroupBox3", nullptr, 8, 191, 801, 431, "", clTeal, W, -11, false, false, clBlue},
    {"StringGrid1", nullptr, 10, 180, 850, 440, nullptr, clNone, W, -11, false, false, clBlue},
    {"Edit7", nullptr, 8, 628, 801, 32, "", clBtnFace, S, -20, false, false, clBlack},
    {"Button3", nullptr, 706, 8, 89, 33, "Button3", clNone, W, -11, false, false, clBlue},
    {"Button6", nullptr, 706, 62, 89, 32, "Button6", clNone, W, -11, false, false, clBlue},
    {"Memo1", nullptr, 824, 601, 81, 49, "Memo1", clNone, W, -11, false, false, clBlue},
    {"Memo2", nullptr, 824, 656, 72, 48, "Memo2", clNone, W, -11, false, false, clBlue},

    {"RadioButton1", "GroupBox4", 16, 32, 93, 17, "3L-1N", clNone, W, -16, true, true, clBlue},
    {"RadioButton2", "GroupBox4", 16, 55, 93, 17, "3L", clNone, W, -16, true, true, clBlue},
    {"Button1", "GroupBox4", 115, 25, 89, 49, "OnLine1", clNone, S, -19, false, false, clWindowText},
    {"Button2", "GroupBox4", 210, 25, 89, 49, "OnLine2", clNone, S, -19, false, false, clWindowText},
    {"Button4", "GroupBox4", 305, 25, 92, 49, "OnLine3", clNone, S, -19, false, false, clWindowText},
    {"Button5", "GroupBox4", 403, 25, 100, 49, "Data", clNone, S, -19, false, false, clWindowText},

    {"GroupBox5", "GroupBox1", 16, 8, 537, 181, "Voltage/Current", clNone, G, -20, true, false, clBlue},
    {"GroupBox6", "GroupBox1", 14, 195, 772, 219, "Phase", clNone, G, -20, true, false, clBlue},
    {"GroupBox7", "GroupBox2", 16, 3, 773, 414, "Power", clNone, G, -20, true, false, clBlue},
    {"GroupBox8", "GroupBox3", 13, 3, 773, 414, "Phasor", clNone, G, -20, true, false, clBlue},

    {"nameU1", "GroupBox5", 3, 47, 65, 35, " U1:", clNone, S, -29, true, false, clBlack},
    {"DataU1", "GroupBox5", 83, 41, 153, 35, "  0.00 V", clYellow, S, -29, true, false, clBlack},
    {"nameI1", "GroupBox5", 248, 44, 65, 35, " I1:", clNone, S, -29, true, false, clBlack},
    {"DataI1", "GroupBox5", 319, 41, 153, 35, "   0.0 mA", clYellow, S, -29, true, false, clBlack},
    {"nameU2", "GroupBox5", 3, 88, 65, 35, " U2:", clNone, S, -29, true, false, clBlack},
    {"DataU2", "GroupBox5", 83, 82, 153, 35, "  0.00 V", clLime, S, -29, true, false, clBlack},
    {"nameI2", "GroupBox5", 248, 85, 65, 35, " I2:", clNone, S, -29, true, false, clBlack},
    {"DataI2", "GroupBox5", 319, 82, 153, 35, "   0.0 mA", clLime, S, -29, true, false, clBlack},
    {"nameU3", "GroupBox5", 3, 129, 65, 27, " U3:", clNone, S, -29, true, false, clBlack},
    {"DataU3", "GroupBox5", 83, 123, 153, 35, "  0.00 V", clRed, S, -29, true, false, clBlack},
    {"nameI3", "GroupBox5", 248, 126, 65, 35, " I3:", clNone, S, -29, true, false, clBlack},
    {"DataI3", "GroupBox5", 319, 123, 153, 35, "   0.0 mA", clRed, S, -29, true, false, clBlack},

    {"NamePhase1", "GroupBox6", 0, 41, 89, 35, " U1U2:", clNone, S, 29, true, false, clBlack},
    {"DataPhase1", "GroupBox6", 95, 41, 153, 36, kDeg, clYellow, S, -29, true, false, clBlack},
    {"NamePhase4", "GroupBox6", 254, 41, 89, 35, " I1I2:", clNone, S, -29, true, false, clBlack},
    {"DataPhase4", "GroupBox6", 349, 41, 153, 36, kDeg, clYellow, S, -29, true, false, clBlack},
    {"NamePhase7", "GroupBox6", 516, 41, 89, 35, " U1I1:", clNone, S, -29, true, false, clBlack},
    {"DataPhase7", "GroupBox6", 611, 41, 153, 36, kDeg, clYellow, S, -29, true, false, clBlack},
    {"NamePhase2", "GroupBox6", 0, 89, 89, 35, " U2U3:", clNone, S, -29, true, false, clBlack},
    {"DataPhase2", "GroupBox6", 95, 90, 153, 36, kDeg, clLime, S, -29, true, false, clBlack},
    {"NamePhase5", "GroupBox6", 254, 91, 89, 35, " I2I3:", clNone, S, -29, true, false, clBlack},
    {"DataPhase5", "GroupBox6", 349, 89, 153, 36, kDeg, clLime, S, -29, true, false, clBlack},
    {"NamePhase8", "GroupBox6", 516, 90, 89, 35, " U2I2:", clNone, S, -29, true, false, clBlack},
    {"DataPhase8", "GroupBox6", 611, 89, 153, 36, kDeg, clLime, S, -29, true, false, clBlack},
    {"NamePhase3", "GroupBox6", 0, 138, 89, 35, " U3U1:", clNone, S, -29, true, false, clBlack},
    {"DataPhase3", "GroupBox6", 95, 139, 153, 36, kDeg, clRed, S, -29, true, false, clBlack},
    {"NamePhase6", "GroupBox6", 254, 140, 89, 35, " I3I1:", clNone, S, -29, true, false, clBlack},
    {"DataPhase6", "GroupBox6", 349, 139, 153, 36, kDeg, clRed, S, -29, true, false, clBlack},
    {"NamePhase9", "GroupBox6", 518, 139, 89, 35, " U3I3:", clNone, S, -29, true, false, clBlack},
    {"DataPhase9", "GroupBox6", 611, 139, 153, 36, kDeg, clRed, S, -29, true, false, clBlack},

    {"NamePOWERP", "GroupBox7", 87, 34, 130, 35, "  P/KW", clBtnFace, S, -29, true, false, clBlack},
    {"NamePOWERQ", "GroupBox7", 247, 34, 130, 35, " Q/Kvar", clBtnFace, S, -29, true, false, clBlack},
    {"NamePOWERS", "GroupBox7", 404, 34, 129, 35, " S/KVA", clBtnFace, S, -29, true, false, clBlack},
    {"NamePOWERPF", "GroupBox7", 559, 34, 129, 35, "   PF", clBtnFace, S, -29, true, false, clBlack},
    {"NamePOWER1", "GroupBox7", 27, 75, 54, 35, " 1:", clBtnFace, S, -29, true, false, clBlack},
    {"DataPOWERP1", "GroupBox7", 87, 75, 130, 35, " 0.0000", clYellow, S, -29, true, false, clBlack},
    {"DataPOWERQ1", "GroupBox7", 248, 75, 129, 35, " 0.0000", clYellow, S, -29, true, false, clBlack},
    {"DataPOWERS1", "GroupBox7", 404, 75, 129, 35, " 0.0000", clYellow, S, -29, true, false, clBlack},
    {"DataPOWERPF1", "GroupBox7", 559, 75, 129, 35, "  1.000", clYellow, S, -29, true, false, clBlack},
    {"NamePOWER2", "GroupBox7", 27, 137, 54, 35, " 2:", clBtnFace, S, -29, true, false, clBlack},
    {"DataPOWERP2", "GroupBox7", 87, 137, 130, 35, " 0.0000", clLime, S, -29, true, false, clBlack},
    {"DataPOWERQ2", "GroupBox7", 248, 137, 129, 35, " 0.0000", clLime, S, -29, true, false, clBlack},
    {"DataPOWERS2", "GroupBox7", 404, 137, 129, 35, " 0.0000", clLime, S, -29, true, false, clBlack},
    {"DataPOWERPF2", "GroupBox7", 559, 137, 129, 35, "  1.000", clLime, S, -29, true, false, clBlack},
    {"NamePOWER3", "GroupBox7", 27, 195, 54, 35, " 3:", clBtnFace, S, -29, true, false, clBlack},
    {"DataPOWERP3", "GroupBox7", 87, 195, 130, 35, " 0.0000", clRed, S, -29, true, false, clBlack},
    {"DataPOWERQ3", "GroupBox7", 247, 195, 130, 35, " 0.0000", clRed, S, -29, true, false, clBlack},
    {"DataPOWERS3", "GroupBox7", 403, 195, 130, 35, " 0.0000", clRed, S, -29, true, false, clBlack},
    {"DataPOWERPF3", "GroupBox7", 559, 195, 129, 35, "  1.000", clRed, S, -29, true, false, clBlack},
    {"NamePOWER4", "GroupBox7", 27, 258, 54, 35, " T:", clBtnFace, S, -29, true, false, clBlack},
    {"DataPOWERTP", "GroupBox7", 87, 259, 130, 35, " 0.0000", clHotLight, S, -29, true, false, clBlack},
    {"DataPOWERTQ", "GroupBox7", 248, 259, 130, 35, " 0.0000", clHotLight, S, -29, true, false, clBlack},
    {"DataPOWERTS", "GroupBox7", 404, 259, 130, 35, " 0.0000", clHotLight, S, -29, true, false, clBlack},
    {"DataPOWERTPF", "GroupBox7", 559, 259, 129, 35, "  1.000", clHotLight, S, -29, true, false, clBlack},
    {"nameFreq", "GroupBox7", 93, 324, 78, 35, "Freq:", clBtnFace, S, -29, true, false, clBlack},
    {"DataFreq", "GroupBox7", 183, 327, 195, 33, "  00.00Hz", clYellow, S, -29, true, false, clBlack},
    {"nameIN", "GroupBox7", 426, 326, 54, 35, "In:", clBtnFace, S, -29, true, false, clBlack},
    {"DataIn", "GroupBox7", 488, 326, 200, 35, "  0.000A", clAqua, S, -29, true, false, clBlack},

    {"namePhaseU1", "GroupBox8", 34, 49, 65, 35, " U1:", clBtnFace, S, -29, true, false, clBlack},
    {"DataVectorPhase1", "GroupBox8", 105, 49, 153, 35, kDeg, clYellow, S, -29, true, false, clBlack},
    {"namePhaseU2", "GroupBox8", 279, 49, 65, 35, " U2:", clBtnFace, S, -29, true, false, clBlack},
    {"DataVectorPhase2", "GroupBox8", 350, 49, 153, 35, kDeg, clYellow, S, -29, true, false, clBlack},
    {"namePhaseU3", "GroupBox8", 527, 49, 65, 35, " U3:", clBtnFace, S, -29, true, false, clBlack},
    {"DataVectorPhase3", "GroupBox8", 598, 49, 153, 35, kDeg, clYellow, S, -29, true, false, clBlack},
    {"namePhaseI1", "GroupBox8", 34, 116, 65, 35, " I1:", clBtnFace, S, -29, true, false, clBlack},
    {"DataVectorPhase4", "GroupBox8", 105, 116, 153, 35, kDeg, clLime, S, -29, true, false, clBlack},
    {"namePhaseI2", "GroupBox8", 279, 116, 65, 35, " I2:", clBtnFace, S, -29, true, false, clBlack},
    {"DataVectorPhase5", "GroupBox8", 350, 116, 153, 35, kDeg, clLime, S, -29, true, false, clBlack},
    {"namePhaseI3", "GroupBox8", 527, 116, 65, 35, " I3:", clBtnFace, S, -29, true, false, clBlack},
    {"DataVectorPhase6", "GroupBox8", 598, 116, 153, 35, kDeg, clLime, S, -29, true, false, clBlack},
    {"NamePhasedetect1", "GroupBox8", 128, 195, 130, 35, " U1U2U3:", clBtnFace, S, -29, true, false, clBlack},
    {"DatePhasedetect1", "GroupBox8", 279, 195, 186, 35, " Static", clYellow, S, -29, true, false, clBlack},
    {"NamePhasedetect2", "GroupBox8", 128, 258, 130, 35, " I1I2I3:", clBtnFace, S, -29, true, false, clBlack},
    {"DatePhasedetect2", "GroupBox8", 279, 258, 186, 35, " Static", clLime, S, -29, true, false, clBlack},
};
// clang-format on

QColor expectedColour(TColor c) {
    // Button face and window text follow the palette of the running application, so those
    // expectations hold under whatever style the tests run with. The other colours are fixed RGB
    // values.
    const QPalette system = QApplication::palette();
    switch (c) {
        case clBlack:
            return QColor(0, 0, 0);
        case clRed:
            return QColor(255, 0, 0);
        case clLime:
            return QColor(0, 255, 0);
        case clYellow:
            return QColor(255, 255, 0);
        case clBlue:
            return QColor(0, 0, 255);
        case clAqua:
            return QColor(0, 255, 255);
        case clTeal:
            return QColor(0, 128, 128);
        case clSilver:
            return QColor(192, 192, 192);
        case clMoneyGreen:
            return QColor(192, 220, 192);
        case clSkyBlue:
            return QColor(166, 202, 240);
        case clBtnFace:
            return system.color(QPalette::Button);
        case clWindowText:
            return system.color(QPalette::WindowText);
        case clHotLight:
            return QColor(0, 102, 204);
        // No colour to expect: the function ends with an invalid QColor, which equals none of the
        // real colours above. The background check handles clNone before it gets here, and no row
        // uses clNone for its font.
        case clNone:
            break;
    }
    return {};
}

// Values with no reading behind them, or a stale one: grey on light grey.
const QColor kStaleText(128, 128, 128), kStaleFill(224, 224, 224);

// The list of live fields decides which labels are values. A label in it starts grey and gets its
// designed colours with a reading; a label outside it, such as nameU1, has its own colours from
// the start. The comparison is exact, including upper and lower case.
bool isValueLabel(const char* name) {
    for (const LiveField& field : kLiveFields)
        if (qstrcmp(field.label, name) == 0) return true;
    return false;
}

// None of these widget classes derives from another one in the list, so the order of the casts
// does not matter. Anything else, such as the records grid, gives an empty string; its row in the
// table has a null caption, so that result is not compared.
QString textOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) return memo->toPlainText();
    return {};
}

// Qt fills these widgets with the Base colour and writes in them with Text, where labels and group
// boxes use Window and WindowText. Checking the wrong role would compare a colour that the widget
// does not show.
bool isTextBox(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
           qobject_cast<QTableView*>(w);
}

QPalette::ColorRole textRole(QWidget* w) {
    if (isTextBox(w)) return QPalette::Text;
    // A radio button is a QAbstractButton too, but it is left out on purpose: its caption stands
    // on the background of its parent and is drawn in WindowText, not ButtonText.
    if (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w)) return QPalette::ButtonText;
    return QPalette::WindowText;
}

// How far the line height of `font` at `px` pixels misses a cell height.
int cellMiss(QFont font, int px, int cellHeight) {
    // The font is passed by value, so trying out sizes here leaves the caller's font as it was.
    font.setPixelSize(px);
    return std::abs(QFontMetrics(font).height() - cellHeight);
}

// Checks size, weight, underline and face in one go, for the start state and again after a wiring
// change. The height has the same two meanings as in the table of looks.
void expectFont(QWidget* w, Face face, int height, bool bold, bool underline) {
    const QFont font = w->font();
    if (height < 0) {
        // pixelSize() is -1 for a font set in points, so this also fails when a control was given
        // a point size.
        EXPECT_EQ(font.pixelSize(), -height);
    } else {
        // A positive height is the cell: no pixel size may come closer to it.
        int closest = height;
        // Tries sizes from 1 to twice the cell, for a height of 29 the sizes 1 to 58, and keeps
        // the smallest miss. Misses are compared rather than sizes because two sizes can be
        // equally close: line heights of 28 and 30 both miss 29 by 1, and either is accepted.
        for (int px = 1; px <= 2 * height; ++px)
            closest = std::min(closest, cellMiss(font, px, height));
        EXPECT_EQ(cellMiss(font, font.pixelSize(), height), closest);
    }
    EXPECT_EQ(font.bold(), bold);
    EXPECT_EQ(font.underline(), underline);
    // QFontInfo tells the family really used for drawing, while font.family() would only repeat
    // the one asked for. The family is checked just where the expected face is installed, so a
    // machine without it can still run the size and style checks.
    const QString family = QFontInfo(font).family();
    if (face == Face::MSSansSerif && QFontDatabase::families().contains("DejaVu Sans"))
        EXPECT_EQ(family, "DejaVu Sans");
    // Both Song faces of the table are expected in this family. The prefix is compared, not the
    // full name, so a regional sibling of the CN face passes as well.
    if (face != Face::MSSansSerif && QFontDatabase::families().contains("AR PL UMing CN"))
        EXPECT_TRUE(family.startsWith("AR PL UMing")) << family.toStdString();
}

// Google Test builds a new fixture for every test, so no state passes from one test to the next
// through it. The tests play the instrument: they call the timer methods of the link by hand and
// feed reply frames to the fake port, then look at the widgets or at what was written to the port.
class Window : public ::testing::Test {
  protected:
    // The clock is handed over before anything can ask the link for the time. The window must be
    // shown here because isVisible() is false for all children of a window that is not, and many
    // tests ask for it.
    Window() {
        link.setClock(clock);
        form.show();
    }

    // The instrument found, 3L-1N chosen and its first live reply shown.
    void giveReading() {
        // The scan has to come before the handshake reply, and the handshake before the wiring
        // choice, so that the poll has an instrument to ask by the time answerLive() ticks it.
        link.ComFindTimer();
        comm.receive(wordFrame(HandshakeWord));
        find<QAbstractButton>("RadioButton1")->click();
        answerLive();
    }
    // Ticks the poll until it asks for live readings, and answers.
    void answerLive() {
        // The poll also asks for the record count now and then. A live frame sent in answer to
        // that request would not fit it, so the loop ticks at least once and goes on while the
        // last address asked for is the record count.
        do link.comunicationTimer();
        while (link.st.LastRegAddr == regRecordCount);
        // The frame is made for the wiring chosen at this moment, so the same helper serves both:
        // WiringMode is 0 after 3L-1N and 7 after 3L.
        comm.receive(Sim::InstrumentModel().liveFrame(
            static_cast<MeasFrame::WiringCode>(link.st.WiringMode), 0));
    }

    // Saves go to `folder` through a recording spreadsheet; the reference names the latest.
    RecordingExcel*& saveInto(const QString& folder) {
        // The return type is spelled out because the lambda returns a pointer to the derived class
        // where the factory must give one to ExcelApplication.
        form.workbookExport().setFactory([this]() -> std::unique_ptr<ExcelApplication> {
            auto app = std::make_unique<RecordingExcel>();
            // Taken before the return moves the ownership to the exporter. The raw pointer owns
            // nothing and may be used only as long as the exporter keeps that application.
            excel_ = app.get();
            return app;
        });
        form.workbookExport().setFolder(folder);
        // Handed out as a reference because no application exists yet at this point. It is null
        // until the first save calls the factory, which some tests use as proof that nothing was
        // written, and it changes with every later call.
        return excel_;
    }

    template <typename W = QWidget>
    W* find(const char* name) {
        // Both type and name must match, at any depth below the form. find<QAction>() therefore
        // finds menu items, and asking for the wrong widget type fails like a missing name.
        W* w = form.findChild<W*>(QString::fromLatin1(name));
        // Reports the missing name but does not end the test; the null pointer is still returned.
        // A caller that goes on to use it in a loop needs its own ASSERT_NE.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // The order of these members matters. The session is built on the port and the form on the
    // session, so each must come after what it uses; they are destroyed in the reverse order, the
    // form before the session and the session before the port.
    FakeComm comm;
    InstrumentSession session{comm};
    // An alias into the session, not a second link: what a test changes in link.st is what the
    // form works with.
    Link& link = session.link;
    TestClock clock;
    TForm1 form{session};
    // Filled by the factory that saveInto() installs, and not owned.
    RecordingExcel* excel_ = nullptr;
};

TEST_F(Window, EveryControlHasItsDesignedPlaceCaptionColoursAndFont) {
    QSet<QString> designed;
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.name);
        designed << look.name;
        QWidget* w = find(look.name);
        ASSERT_NE(w, nullptr);
        // A null parent in the table stands for the design area, not for the form, which also
        // holds the menu and the status bar.
        const QWidget* parent = look.parent ? find(look.parent) : form.designArea();
        EXPECT_EQ(w->parentWidget(), parent);
        // Label1 and Label2 take their size from their text and font, so just their position can
        // be fixed. The other rows are compared with all four numbers.
        if (look.width == 0)
            EXPECT_EQ(w->pos(), QPoint(look.left, look.top));
        else
            EXPECT_EQ(w->geometry(), QRect(look.left, look.top, look.width, look.height));
        if (look.caption) EXPECT_EQ(textOf(w), QString::fromUtf8(look.caption));

        // The values, never measured yet, are grey over their own colours until a reading.
        const bool greyed = isValueLabel(look.name);
        if (greyed) {
            // The grey is laid over the widget only. The logic keeps the designed colours in its
            // own state, and that is where they come back from when a reading arrives, so they are
            // checked there while the widget is grey.
            const ControlState& state = form.logic().control(look.name);
            EXPECT_EQ(state.background, look.background);
            EXPECT_EQ(state.fontColour, look.fontColour);
        }
        if (look.background == clNone) {
            // Such a control must let its parent show through. With the automatic fill on it would
            // paint a box of its own over the coloured panel.
            EXPECT_FALSE(w->autoFillBackground());
        } else if (isTextBox(w)) {
            EXPECT_EQ(w->palette().color(QPalette::Base), expectedColour(look.background));
        } else {
            EXPECT_TRUE(w->autoFillBackground());
            EXPECT_EQ(w->palette().color(QPalette::Window),
                      greyed ? kStaleFill : expectedColour(look.background));
        }
        expectFont(w, look.face, look.fontHeight, look.bold, look.underline);
        EXPECT_EQ(w->palette().color(textRole(w)),
                  greyed ? kStaleText : expectedColour(look.fontColour));
    }

    // The same comparison the other way round: a named control in the design area without a row in
    // the table fails the test. Unnamed widgets and those whose names start with qt_, which Qt
    // creates inside its own controls, are left out.
    QSet<QString> named;
    for (QWidget* w : form.designArea()->findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
            named << w->objectName();
    EXPECT_EQ(named, designed);
}

TEST_F(Window, OpensOnTheVoltageCurrentPageWithNothingChosen) {
    EXPECT_EQ(form.windowTitle(), "Korvane Plus");
    // Memo1 and Memo2 reach past this size, to 824 + 81 = 905 across and 656 + 48 = 704 down, but
    // they start hidden.
    EXPECT_EQ(form.designArea()->size(), QSize(885, 672));
    // The desktop's icon, built into the program in every size down to 16 pixels.
    EXPECT_TRUE(form.windowIcon().availableSizes().contains(QSize(16, 16)));
    EXPECT_TRUE(form.windowIcon().availableSizes().contains(QSize(256, 256)));
    // These are direct children of the design area, so a false here comes from the control itself
    // and not from a hidden page around it.
    for (const char* hidden :
         {"StringGrid1", "Edit7", "GroupBox2", "Button3", "Button6", "Memo1", "Memo2"})
        EXPECT_FALSE(find(hidden)->isVisible()) << hidden;
    for (const char* radio : {"RadioButton1", "RadioButton2"})
        EXPECT_FALSE(find<QRadioButton>(radio)->isChecked()) << radio;
    // The search goes down through the nested group boxes, so it covers the labels of GroupBox5
    // and GroupBox6 too.
    for (QLabel* label : find("GroupBox1")->findChildren<QLabel*>())
        EXPECT_TRUE(label->isVisible()) << label->objectName().toStdString();

    // GroupBox3 is visible too, beneath GroupBox1.
    EXPECT_TRUE(find("GroupBox3")->isVisible());
    // The three pages share one rectangle, so this point lies in all of them and childAt() gives
    // the one on top. In GroupBox1 it is (392, 209), and in GroupBox6 (378, 14), above the labels
    // that start at 41. A descendant of the page is therefore the normal answer.
    QWidget* top = form.designArea()->childAt(QPoint(400, 400));
    ASSERT_NE(top, nullptr);
    // isAncestorOf() is false for the widget itself, hence the second condition.
    EXPECT_TRUE(find("GroupBox1")->isAncestorOf(top) || top == find("GroupBox1"));
}

TEST_F(Window, TabGoesThroughTheControlsInTheDesignedOrder) {
    const QStringList expected{"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4",      "BitBtn5",
                               "Edit1",   "Edit2",   "Edit3",   "Button6",      "Memo1",
                               "Edit7",   "Memo2",   "Button3", "StringGrid1",  "Button1",
                               "Button2", "Button4", "Button5", "RadioButton1", "RadioButton2"};
    // The focus chain holds every widget of the window, including Qt's inner ones and the labels.
    // Keeping the designed names that accept Tab leaves the stops. Visibility is not asked, so
    // hidden controls such as Button6 have their place in the order as well.
    QSet<QString> controls;
    for (const Look& look : kLooks) controls << look.name;
    QStringList chain;
    QWidget* w = find("BitBtn1");
    // The chain is a ring and normally ends on coming back to BitBtn1. The size limit ends the
    // walk at 21 names, one more than expected, should the ring not lead back.
    do {
        if (controls.contains(w->objectName()) && (w->focusPolicy() & Qt::TabFocus))
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != find("BitBtn1") && chain.size() <= expected.size());
    EXPECT_EQ(chain, expected);
}

// Closes the modal box the trigger opens; what it showed.
struct Shown {
    QString title, text;
    // The starting values stand for a box that did not appear: no title, no text and no buttons,
    // so the comparisons in the tests fail.
    QMessageBox::Icon icon = QMessageBox::Information;
    QList<QAbstractButton*>::size_type buttons = 0;
    QMessageBox::StandardButton button = QMessageBox::NoButton;
};

// A modal box runs its own event loop inside trigger(), so code after the call cannot reach it
// while it is open. The timer is set first and fires within that inner loop, where it reads the
// box and accepts it; then trigger() can return.
Shown modalShownBy(const std::function<void()>& trigger) {
    Shown shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        // Everything is copied before the box is accepted, because the code that opened it may
        // destroy it on return. value(0) gives a null pointer for a box without buttons instead of
        // reading past the list.
        shown = {box->windowTitle(), box->text(), box->icon(), box->buttons().size(),
                 box->standardButton(box->buttons().value(0))};
        box->accept();
    });
    trigger();
    return shown;
}

TEST_F(Window, HelpAndTheMenuItemShowTheAboutBox) {
    // The button and the menu item are separate ways in, and both must lead to the same box.
    const std::function<void()> triggers[] = {
        [&] { find<QAbstractButton>("BitBtn4")->click(); },
        [&] { find<QAction>("About1")->trigger(); },
    };
    for (const auto& trigger : triggers) {
        const Shown about = modalShownBy(trigger);
        EXPECT_EQ(about.title, "Project");
        // The carriage returns are part of the expected text and are compared as they stand.
        EXPECT_EQ(about.text,
                  "Korvane Plus V1.0 \rContact us for more information!\r"
                  "Thank you for using our product.");
        EXPECT_EQ(about.icon, QMessageBox::NoIcon);
        EXPECT_EQ(about.buttons, 1);
        EXPECT_EQ(about.button, QMessageBox::Ok);
    }
}

// The captions are the designed ones; each carries a key (&) underlined, which is left out here.
TEST_F(Window, MenuItemsCarryTheirDesignedNamesAndCaptions) {
    // The three lists of a menu run in parallel: the same index gives the name, the caption and
    // the shortcut of one item. An empty string in all three is a separator, as in the View menu.
    // The names do not tell what an item does: exit1 carries the caption Read, and read1 carries
    // Save.
    const struct {
        const char* menu;
        const char* menuCaption;
        QStringList items, captions, shortcuts;
    } menus[] = {
        // Continue Read, Save As, the live log and the site report are items of ours; the View
        // menu is ours too.
        {"Date1",
         "File",
         {"exit1", "ContinueRead1", "read1", "SaveAs1", "Clear1", "LogLiveReadings", "SiteReport",
          "Exit2"},
         {"Read", "Continue Read", "Save", QString::fromUtf8("Save As\u2026"), "Clear",
          QString::fromUtf8("Log live readings\u2026"), QString::fromUtf8("Site report\u2026"),
          "Exit"},
         {"", "", "Ctrl+S", "Ctrl+Shift+S", "", "Ctrl+L", "Ctrl+Shift+R", "Ctrl+Q"}},
        {"View1",
         "View",
         {"PhasorWindowItem", "TrendsWindowItem", "", "RadioButton1Item", "RadioButton2Item",
          "Button1Item", "Button2Item", "Button4Item", "Button5Item"},
         {"Phasor diagram", "Trends", "", "3L-1N", "3L", "OnLine1", "OnLine2", "OnLine3", "Data"},
         {"Ctrl+D", "Ctrl+T", "", "Ctrl+1", "Ctrl+2", "Alt+1", "Alt+2", "Alt+3", "Alt+4"}},
        {"Help1",
         "Help",
         {"FirstSteps1", "Manual1", "About1"},
         {"First steps", "Manual", "AboutSoftWare"},
         {"", "F1", ""}},
    };
    for (const auto& m : menus) {
        auto* menu = find<QMenu>(m.menu);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(QString(menu->title()).remove('&'), m.menuCaption);
        QStringList names, captions, shortcuts;
        // The actions come in the order in which the menu shows them, so comparing whole lists
        // also fixes the order and the separators.
        for (QAction* item : menu->actions()) {
            names << item->objectName();
            captions << QString(item->text()).remove('&');
            // toString() gives the portable form, such as Ctrl+S, whatever the platform or
            // language, and an empty string for an item without a shortcut.
            shortcuts << item->shortcut().toString();
        }
        EXPECT_EQ(names, m.items);
        EXPECT_EQ(captions, m.captions);
        EXPECT_EQ(shortcuts, m.shortcuts);
    }
}

// Watches the window close and notes whether the port was still open then.
struct CloseWatch : QObject {
    explicit CloseWatch(const FakeComm& comm) : comm(comm) {}
    // Returning false lets the event go on to the window, so watching does not keep it from
    // closing.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) portOpenAtClose = comm.open;
        return false;
    }
    const FakeComm& comm;
    // Empty until a Close event comes. An empty optional does not equal false, so the test also
    // fails when the window was not closed at all.
    std::optional<bool> portOpenAtClose;
};

TEST_F(Window, ExitClosesThePortBeforeTheWindowTheTitleBarOnlyTheWindow) {
    const std::function<void()> exits[] = {
        [&] { find<QAbstractButton>("BitBtn5")->click(); },
        [&] { find<QAction>("Exit2")->trigger(); },
    };
    for (const auto& exit : exits) {
        // The round before has closed the port and the window, so both are opened again for the
        // next way out.
        comm.StartComm();
        form.show();
        CloseWatch watch(comm);
        form.installEventFilter(&watch);
        exit();
        form.removeEventFilter(&watch);
        EXPECT_EQ(watch.portOpenAtClose, false);
        EXPECT_FALSE(form.isVisible());
    }

    comm.StartComm();
    form.show();
    // Counting the closes as well as looking at the open port would also catch a port that was
    // closed and opened again.
    const int closes = comm.closes;
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(comm.open);
    EXPECT_EQ(comm.closes, closes);
}

TEST_F(Window, RadioButtonsChooseTheWiringOnlyWhenNewlySelected) {
    auto* threeWire = find<QRadioButton>("RadioButton2");
    auto* fourWire = find<QRadioButton>("RadioButton1");
    auto* namePhase1 = find<QLabel>("NamePhase1");
    link.ComFindTimer();
    comm.receive(wordFrame(HandshakeWord));

    threeWire->click();
    answerLive();  // the values show their own colours once read
    // The wiring modes as the link counts them: 7 for 3L here, 0 for 3L-1N further down.
    EXPECT_EQ(link.st.WiringMode, 7);
    EXPECT_FALSE(find("DataU2")->isVisible());
    EXPECT_EQ(namePhase1->text(), " UabUcb:");
    EXPECT_EQ(namePhase1->y(), 50);
    // Here the height is positive, a cell of 20, so the check goes through the search for the
    // closest size. A font of 20 pixels would be too large, as its line is higher than that.
    expectFont(namePhase1, Face::SimSun, 20, true, false);
    // The second row takes the place of the third for 3L: DataPhase5 is designed lime at 89 and is
    // now yellow at 139. The switch back must undo both.
    EXPECT_EQ(find("DataPhase5")->palette().color(QPalette::Window), QColor(255, 255, 0));
    EXPECT_EQ(find("DataPhase5")->y(), 139);

    fourWire->click();
    answerLive();
    EXPECT_FALSE(threeWire->isChecked());
    EXPECT_EQ(link.st.WiringMode, 0);
    EXPECT_TRUE(find("DataU2")->isVisible());
    // After a switch back the caption has two colons, unlike the designed " I3I1:" of the start
    // state. The test holds the text as the logic writes it.
    EXPECT_EQ(find<QLabel>("NamePhase6")->text(), " I3I1::");
    // The design gives this label -29, but the wiring change sets it by cell height, so the sign
    // differs from the table on purpose.
    expectFont(find("NamePhase6"), Face::SimSun, 29, true, false);
    EXPECT_EQ(find("DataPhase5")->palette().color(QPalette::Window), QColor(0, 255, 0));

    // A click on the button already selected runs nothing.
    link.st.PollStep = psCount;
    fourWire->click();
    EXPECT_EQ(link.st.PollStep, psCount);
}

TEST_F(Window, PageButtonsSwitchTheViewAndTheLinkTextsShow) {
    find<QAbstractButton>("Button2")->click();
    EXPECT_TRUE(find("GroupBox2")->isVisible());
    EXPECT_FALSE(find("GroupBox1")->isVisible());
    find<QAbstractButton>("Button4")->click();
    EXPECT_TRUE(find("GroupBox3")->isVisible());
    EXPECT_FALSE(find("GroupBox2")->isVisible());
    find<QAbstractButton>("Button5")->click();
    EXPECT_FALSE(find("GroupBox3")->isVisible());
    EXPECT_TRUE(find("StringGrid1")->isVisible());
    EXPECT_TRUE(find("Edit7")->isVisible());

    link.ComFindTimer();
    comm.receive(wordFrame(HandshakeWord));  // the instrument answers on /dev/fake
    // The flag is set directly in place of a real download. The order then matters: leaving for
    // another page while it is set ends the download, and coming back to the records view finds
    // the message in Edit7.
    link.st.Downloading = 1;
    form.logic().Button1Click();  // a page change ends the download
    form.logic().Button5Click();
    EXPECT_EQ(find<QLineEdit>("Edit2")->text(), " Connected");
    EXPECT_EQ(find("Edit1")->toolTip(), "/dev/fake");
    EXPECT_EQ(find<QLineEdit>("Edit7")->text(), "Not finished downloading, please download again");
}

// Read and Clear in the records view, with the instrument answering.
TEST_F(Window, ReadFillsTheGridAndClearEmptiesIt) {
    // The model holds two records: Edit3 shows " 2" after the handshake, and the download below
    // ends with the second one.
    const Sim::InstrumentModel model({2, 3, 1});
    // Replies to the latest request on the port, so a request must have been written before each
    // call. The reply is complete before receive() starts, because receiving it can add the next
    // request to the same list.
    auto answer = [&] {
        const FakeComm::Bytes& request = comm.written.back();
        comm.receive(*model.answer(request.data(), request.size()));
    };
    link.ComFindTimer();
    comm.receive(withCrc({1, 3, 2, 0x4B, 0x50}));
    answer();
    EXPECT_EQ(find<QLineEdit>("Edit3")->text(), " 2");
    find<QAbstractButton>("Button5")->click();
    find<QAbstractButton>("BitBtn1")->click();
    // Read does not rely on the count shown already; it asks for it again before it fetches the
    // first record.
    EXPECT_EQ(comm.registers().back(), regRecordCount);
    answer();
    // Calling the timer by hand sends the request for a record without waiting for the real
    // interval.
    form.download().senddataoneTimer();
    answer();
    // While the download runs, the grid and the message line show at the pace of a timer.
    auto* grid = find<QTableView>("StringGrid1");
    auto* message = find<QLineEdit>("Edit7");
    const QString progress = "NO 2 Downloading...Please do not close.";
    // Right after the reply the widget must still be behind. If it were not, the wait that follows
    // would prove nothing about the slower display.
    EXPECT_NE(message->text(), progress);
    EXPECT_EQ(grid->model()->rowCount(), 13);
    EXPECT_TRUE(waitUntil([&] { return message->text() == progress; }, 5000));
    // The empty grid has 13 rows. With records there are 13 for each and one more: 14 after the
    // first and 13 * 2 + 1 = 27 after the second.
    EXPECT_EQ(grid->model()->rowCount(), 14);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "NO:1");
    answer();  // the last record is shown at once
    EXPECT_EQ(message->text(), "Download successful.");
    EXPECT_EQ(grid->model()->rowCount(), 27);
    // The second block starts 13 rows down, at index 13. The row header counts from one and
    // therefore reads 14.
    EXPECT_EQ(grid->model()->index(13, 0).data().toString(), "NO:2");
    EXPECT_EQ(grid->model()->headerData(13, Qt::Vertical).toString(), "14");

    find<QAction>("Clear1")->trigger();
    EXPECT_EQ(grid->model()->rowCount(), 13);
    EXPECT_EQ(find<QLineEdit>("Edit7")->text(), "  ");
    EXPECT_EQ(grid->columnWidth(2), 110) << "column widths survive the reset";
}

TEST_F(Window, WhatTheOperatorTypesInTheMessageLineStaysUntilTheProgramWritesIt) {
    find<QAbstractButton>("Button5")->click();
    auto* message = find<QLineEdit>("Edit7");
    message->setText("a note of mine");
    link.ComFindTimer();  // the scan writes the port box
    // Shows that the scan did write to the window. Without this the unchanged note below could
    // simply mean that nothing was refreshed.
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), " COM1");
    EXPECT_EQ(message->text(), "a note of mine");
    find<QAbstractButton>("BitBtn3")->click();  // Clear writes the message line
    EXPECT_EQ(message->text(), "  ");
    message->setText("another note");
    // The logic already holds this text, so an update that looked for changed text alone would
    // skip it and leave the operator's note standing. The write itself has to reach the widget.
    find<QAbstractButton>("BitBtn3")->click();  // the same text, written again
    EXPECT_EQ(message->text(), "  ");

    // Each retry tick of a download writes its progress text again.
    link.ComFindTimer();
    comm.receive(withCrc({1, 3, 2, 0x4B, 0x50}));
    find<QAbstractButton>("BitBtn1")->click();
    // Answers the count request with 3, to match the model of three records below. With more than
    // one record the download is still running after the first, which the progress text needs.
    comm.receive(withCrc({1, 3, 2, 0, 3}));
    form.download().senddataoneTimer();
    comm.receive(*Sim::InstrumentModel({3, 1, 1}).answer(comm.written.back().data(),
                                                         comm.written.back().size()));
    // During a download the message line shows at the pace of a timer.
    const QString progress = "NO 2 Downloading...Please do not close.";
    EXPECT_TRUE(waitUntil([&] { return message->text() == progress; }, 5000));
    message->setText("typed during the download");
    // Called by hand as the retry tick. It writes the same text as before, so the note disappears
    // just if a repeated write counts as one, even through the slower display.
    form.download().ReaddataTimer();
    EXPECT_TRUE(waitUntil([&] { return message->text() == progress; }, 5000));
}

TEST_F(Window, TabLeavesTheRecordsGridForTheNextControl) {
    // A widget gets the keyboard focus only in the active window, and the offscreen platform has
    // no user to activate one.
    QApplication::setActiveWindow(&form);
    find<QAbstractButton>("Button5")->click();
    auto* grid = find<QTableView>("StringGrid1");
    grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(grid->hasFocus());
    // A QTableView uses Tab by default to go from cell to cell, which would hold the keyboard
    // inside the grid. The event is sent straight to the grid, so its own key handling is what is
    // tested.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(grid, &tab);
    EXPECT_EQ(QApplication::focusWidget(), find("Button1")) << "the next control after the grid";
}

// A question that could lose records answers No to a key pressed in passing.
TEST_F(Window, QuestionsAnswerNoOnEnter) {
    // Stays NoButton when no box opens, and then the last check fails.
    QMessageBox::StandardButton byDefault = QMessageBox::NoButton;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        byDefault = box->standardButton(box->defaultButton());
        // Rejecting closes the question without choosing Yes, and confirm() has to take that as a
        // no.
        box->reject();
    });
    EXPECT_FALSE(form.confirm("Quit without saving them?"));
    EXPECT_EQ(byDefault, QMessageBox::No);
}

// Looks at the timers that are children of the form at any depth. Those under 100 ms are left out,
// because five percent of such an interval is less than 5 ms.
TEST_F(Window, TimersFireOnTime) {
    // A coarse timer may come 5 % early: the 2000 ms retry about 100 ms too soon.
    for (QTimer* timer : form.findChildren<QTimer*>())
        if (timer->interval() >= 100) EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
}

TEST_F(Window, CommandsThatWouldDoNothingSayWhy) {
    // Until a wiring is chosen the status bar says how the live readings start.
    auto* told = find<QLabel>("ReadStatus");
    EXPECT_TRUE(told->isVisible());
    EXPECT_EQ(told->text(), "Live readings start once a wiring is chosen: 3L-1N or 3L.");
    EXPECT_TRUE(find("BitBtn1")->toolTip().contains("press Data first"));
    // The menu item and the button run the same command and must give the same reason.
    EXPECT_EQ(find<QAction>("exit1")->toolTip(), find("BitBtn1")->toolTip());
    EXPECT_TRUE(find("BitBtn3")->toolTip().contains("press Data first"));
    EXPECT_TRUE(find("GroupBox1")->toolTip().contains("wiring"));
    // The view changes which reason comes first. Outside the records view it is the view itself;
    // once that is right, the missing instrument is named, and Clear has no reason left.
    find<QAbstractButton>("Button5")->click();
    EXPECT_TRUE(find("BitBtn1")->toolTip().contains("not been found yet"));
    find<QAbstractButton>("BitBtn1")->click();
    EXPECT_EQ(told->text(), find("BitBtn1")->toolTip()) << "Read says why it does nothing";
    EXPECT_EQ(find("BitBtn3")->toolTip(), "");
    link.ComFindTimer();
    comm.receive(withCrc({1, 3, 2, 0x4B, 0x50}));
    EXPECT_EQ(find("BitBtn1")->toolTip(), "") << "Read acts now";
    find<QAbstractButton>("RadioButton1")->click();
    EXPECT_EQ(find("GroupBox1")->toolTip(), "") << "live readings run";
    EXPECT_FALSE(told->isVisible()) << "nothing left to say";
    EXPECT_EQ(find<QAbstractButton>("BitBtn1")->text(), "Read") << "no caption changes";
}

TEST_F(Window, SaveSaysWhereTheWorkbookIsWhenNoProgramCanShowIt) {
    // Save refuses without a reading, so one must be on the panel before the box about the
    // finished workbook can appear.
    giveReading();
    QTemporaryDir dir;
    form.workbookExport().setFolder(dir.path());
    // The form calls this hook to open the saved workbook. Returning false plays a desktop without
    // a program for it; returning true plays a successful start, and no program is launched in
    // either case.
    form.showWorkbook = [](const QString&) { return false; };
    const Shown shown = modalShownBy([&] { find<QAbstractButton>("BitBtn2")->click(); });
    EXPECT_EQ(shown.title, "Korvane Plus") << "a box of ours";
    EXPECT_EQ(shown.icon, QMessageBox::Information);
    EXPECT_TRUE(shown.text.contains(dir.path() + "/Data1.xlsx")) << shown.text.toStdString();
    EXPECT_EQ(shown.buttons, 2) << "OK and one to open the folder";
    EXPECT_TRUE(QFile::exists(dir.path() + "/Data1.xlsx"));

    form.showWorkbook = [](const QString&) { return true; };
    bool boxShown = false;
    // Closes a box if one comes after all, so that a failure is reported instead of the test
    // standing still in the box.
    QTimer::singleShot(0, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            boxShown = true;
            box->close();
        }
    });
    find<QAbstractButton>("BitBtn2")->click();
    // Without a box no inner event loop has run, so the timer is still waiting. It must fire here,
    // while boxShown still exists and before the check reads it.
    QApplication::processEvents();
    EXPECT_FALSE(boxShown) << "shown by the spreadsheet program: no box";
}

TEST_F(Window, StaleValuesShowGreyAndTheLinkBoxSaysWhy) {
    const Sim::InstrumentModel model;
    link.ComFindTimer();
    comm.receive(wordFrame(HandshakeWord));
    find<QAbstractButton>("RadioButton1")->click();
    link.comunicationTimer();
    comm.receive(model.liveFrame(MeasFrame::wiring3L1N, 0));
    auto* u1 = find<QLabel>("DataU1");
    // A copy of the palette with the colours of a fresh reading, taken before the link goes
    // silent, to compare with after the recovery.
    const QPalette own = u1->palette();
    EXPECT_EQ(find("Edit2")->toolTip(), "");
    // Stands for the silence running out: the watch is called directly, with no time to wait for.
    link.silenceWatchTimer();
    EXPECT_EQ(u1->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    EXPECT_EQ(u1->palette().color(QPalette::Window), QColor(224, 224, 224));
    EXPECT_EQ(find<QLineEdit>("Edit2")->text(), " Unconnect");
    // Just the end is compared, so the beginning of the sentence can change without breaking the
    // test.
    EXPECT_TRUE(find("Edit2")->toolTip().endsWith("the readings shown are stale."))
        << find("Edit2")->toolTip().toStdString();
    link.comunicationTimer();
    link.comunicationTimer();
    // A new live reply alone has to bring the colours back, without a new wiring choice.
    comm.receive(model.liveFrame(MeasFrame::wiring3L1N, 2));
    EXPECT_EQ(u1->palette().color(QPalette::WindowText), own.color(QPalette::WindowText));
    EXPECT_EQ(u1->palette().color(QPalette::Window), own.color(QPalette::Window));
}

// Presses Esc in the modal box the trigger opens; whether that closed it.
bool escapeClosesTheBoxOf(const std::function<void()>& trigger) {
    // Stays empty when no box opens, and the function then returns false: a trigger that shows
    // nothing fails like a box that ignores Esc.
    std::optional<bool> closed;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent() delivers the key before it returns, so the next line can already see whether
        // the box is hidden.
        QApplication::sendEvent(box, &escape);
        closed = box->isHidden();
        // A box that ignored the key is closed here. Otherwise trigger() would not return and the
        // test would hang instead of failing.
        if (!*closed) box->close();
    });
    trigger();
    return closed.value_or(false);
}

// Qt by itself ties Esc to the button of a box that has just one. The box with Open Folder beside
// OK does not fall under that rule, so it needs a button that is marked for Esc.
TEST_F(Window, EscClosesEveryInformationBox) {
    QTemporaryDir dir;
    form.workbookExport().setFolder(dir.path());
    // The order of the entries counts, because they share one form. The box about the missing
    // reading has to come before the entry that calls giveReading(), and the entry without a
    // spreadsheet application relies on that reading being there.
    const struct {
        const char* name;
        std::function<void()> trigger;
    } boxes[] = {
        {"about", [&] { find<QAbstractButton>("BitBtn4")->click(); }},
        {"no reading yet", [&] { find<QAbstractButton>("BitBtn2")->click(); }},
        {"saved where, with Open Folder",
         [&] {
             giveReading();
             form.showWorkbook = [](const QString&) { return false; };
             find<QAbstractButton>("BitBtn2")->click();
         }},
        {"no spreadsheet application",
         [&] {
             // An empty pointer from the factory is how the exporter learns that no application
             // could be started.
             form.workbookExport().setFactory([] { return std::unique_ptr<ExcelApplication>(); });
             find<QAbstractButton>("BitBtn2")->click();
         }},
        {"an error", [&] { form.workbookExport().showError("The disk is full."); }},
        {"chart saved", [&] { form.trendsWindow().showSaved(dir.filePath("chart.png")); }},
    };
    for (const auto& box : boxes) EXPECT_TRUE(escapeClosesTheBoxOf(box.trigger)) << box.name;
}

// Without a file manager, Open Folder does not do nothing: the box comes again, says so and
// shows the folder's path to copy.
TEST_F(Window, OpenFolderWithoutAFileManagerShowsThePath) {
    // openFolder is shared by the whole program and outlives this test, so it is put back below,
    // before the checks, where a failed ASSERT could leave the function early.
    const auto opener = openFolder;
    QStringList asked;
    // Records the folder asked for and reports a failure, as on a desktop without a file manager.
    openFolder = [&](const QString& folder) {
        asked << folder;
        return false;
    };
    QStringList texts;
    QList<int> buttons;
    // A std::function with a name, not a plain lambda, because it has to pass itself to the timer
    // for the next box.
    std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        texts << box->text();
        buttons << int(box->buttons().size());
        QAbstractButton* open = nullptr;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Open Folder") open = b;
        if (open) {
            // Must be set before the click: the click lets the second box open in a new event
            // loop, and the timer has to be waiting when that loop starts.
            QTimer::singleShot(0, answer);  // the box that comes next
            open->click();
        } else {
            // The second box has no Open Folder button, which is how the chain ends. That gives
            // the button counts 2 and 1 checked below.
            box->accept();
        }
    };
    QTimer::singleShot(0, answer);
    showWithFolder(&form, "The chart was saved as\n/data/Korvane/chart.png", "/data/Korvane");
    openFolder = opener;
    EXPECT_EQ(asked, QStringList{"/data/Korvane"});
    // Ends the test here if a box is missing, since texts[1] is read next.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(buttons, (QList<int>{2, 1}));
    EXPECT_EQ(texts[1],
              "The chart was saved as\n/data/Korvane/chart.png\n\nNo file manager could be "
              "started to open the folder. Its path, to copy:\n/data/Korvane");
}

TEST_F(Window, TheProgressBarIsGoneBeforeAnErrorBox) {
    RecordingExcel* app = nullptr;
    form.workbookExport().setFactory([&]() -> std::unique_ptr<ExcelApplication> {
        auto made = std::make_unique<RecordingExcel>();
        // Makes the fake spreadsheet fail at the saving step, late enough that the progress bar
        // has been in use.
        made->failAt = "ActiveWorkBook.SaveAs";
        app = made.get();
        return made;
    });
    QTemporaryDir dir;
    form.workbookExport().setFolder(dir.path());
    find<QAbstractButton>("Button5")->click();  // the records grid, saved with a progress bar
    // Fills the grid with one record directly, without playing a whole download through the port.
    layOutRecords(link.st, form.grid(), Sim::InstrumentModel(), 1);
    // Starts as true, so the test fails if the box never opens and nobody looks for the bars.
    bool progressShown = true;
    QString error;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        error = box->text();
        progressShown = false;
        // The bars must be looked at while the error box is still open. After accept() the save is
        // over and they would be gone in any case.
        for (QProgressBar* bar : form.findChildren<QProgressBar*>())
            progressShown = progressShown || bar->isVisible();
        box->accept();
    });
    find<QAbstractButton>("BitBtn2")->click();
    ASSERT_TRUE(app);
    EXPECT_TRUE(error.startsWith("failed: ActiveWorkBook.SaveAs")) << error.toStdString();
    EXPECT_FALSE(progressShown);
    // No override cursor may be left behind by the failed save, or the window would keep showing
    // it.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Window, SaveWritesTheViewItShows) {
    giveReading();
    const QTemporaryDir folder;
    // Bound as a reference before the save, so it names the application as soon as the factory
    // makes one. A plain pointer copied here would stay null.
    RecordingExcel*& excel = saveInto(folder.path());
    find<QAbstractButton>("BitBtn2")->click();
    ASSERT_TRUE(excel);
    // The pattern takes both forms of the recorded calls, "Cells(2,2)=" from the panel and
    // "Cells(1,1).Value=" from the records.
    QStringList cells = excel->calls.filter(QRegularExpression("^Cells"));
    EXPECT_EQ(cells.size(), 85 + 2) << "the block and the time of its reading";
    EXPECT_TRUE(cells.contains("Cells(2,2)=" + find<QLabel>("DataU1")->text()))
        << cells.join('|').toStdString();

    find<QAbstractButton>("Button5")->click();
    const Shown empty = modalShownBy([&] { find<QAction>("read1")->trigger(); });
    EXPECT_EQ(empty.text, "No records to save") << "as Save As says";
    // Still the list of the first save, compared with the copy made then: the refused save added
    // no cell.
    EXPECT_EQ(excel->calls.filter(QRegularExpression("^Cells")), cells) << "nothing written";
    layOutRecords(link.st, form.grid(), Sim::InstrumentModel(), 1);
    find<QAction>("read1")->trigger();
    cells = excel->calls.filter(QRegularExpression("^Cells"));
    // 150 cells in all, with none of the 87 from the panel among them, because excel now names the
    // application made for this save.
    EXPECT_EQ(cells.size(), 15 * 10) << "the title row and the record's block";
    EXPECT_EQ(cells.first(), "Cells(1,1).Value=A");

    form.workbookExport().setFactory([] { return nullptr; });
    const Shown refused = modalShownBy([&] { find<QAbstractButton>("BitBtn2")->click(); });
    EXPECT_EQ(refused.title, "Project");
    EXPECT_EQ(refused.text, "无法创建Xls文件，请确认是否安装EXCEL");
    EXPECT_EQ(refused.icon, QMessageBox::NoIcon);
}

// Start captions that were never measured are no reading: greyed, and not saved. Values from
// before a loss are saved as shown, with the time they came and the word that they are stale.
TEST_F(Window, ValuesShowTheirColoursOnlyOnceReadAndSaveNeedsAReading) {
    QTemporaryDir dir;
    // A folder that does not exist yet inside the temporary one, so the test can see whether a
    // refused save creates it.
    const QString folder = dir.filePath("Korvane");
    form.workbookExport().setFolder(folder);
    form.showWorkbook = [](const QString&) { return true; };
    // A fixed clock for the session. The reading and the loss both get 14:07:09, the time looked
    // for in the workbook at the end.
    session.clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); };
    auto* u1 = find<QLabel>("DataU1");

    find<QAbstractButton>("RadioButton1")->click();  // no instrument yet
    EXPECT_EQ(u1->palette().color(QPalette::WindowText), kStaleText);
    const Shown refused = modalShownBy([&] { find<QAbstractButton>("BitBtn2")->click(); });
    EXPECT_EQ(refused.title, "Korvane Plus");
    EXPECT_EQ(refused.text, "No reading yet: the instrument has not answered.");
    EXPECT_FALSE(QFileInfo::exists(folder)) << "nothing written, not even the folder";

    giveReading();
    for (const Look& look : kLooks) {
        if (!isValueLabel(look.name)) continue;
        const QPalette shown = find(look.name)->palette();
        EXPECT_EQ(shown.color(QPalette::Window), expectedColour(look.background)) << look.name;
        EXPECT_EQ(shown.color(QPalette::WindowText), expectedColour(look.fontColour)) << look.name;
    }
    // A change of wiring greys the values at once, as they were read under the other one. The next
    // line but one brings a reading of 3L, and the colours return.
    find<QAbstractButton>("RadioButton2")->click();
    EXPECT_EQ(u1->palette().color(QPalette::WindowText), kStaleText) << "read in 3L-1N";
    answerLive();
    EXPECT_EQ(u1->palette().color(QPalette::WindowText), QColor(0, 0, 0));

    comm.lose();
    EXPECT_EQ(u1->palette().color(QPalette::WindowText), kStaleText);
    // No factory was set in this test, so this save writes a real file, which is read back below.
    find<QAbstractButton>("BitBtn2")->click();
    QProcess python;
    // The workbook is read by a separate script, not by the code that wrote it, so an error shared
    // by writing and reading cannot hide. The path of the script is joined from string literals
    // when the test is compiled.
    python.start(
        "/usr/bin/python3",
        {QStringLiteral(KORVANE_SOURCE_DIR "/tests/export/read_xlsx.py"), folder + "/Data1.xlsx"});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Keyed by row and column, so "14,2" is row 14, column 2.
    QMap<QString, QString> cells;
    for (const QJsonValue& cell :
         QJsonDocument::fromJson(python.readAllStandardOutput())["cells"].toArray()) {
        const QJsonArray c = cell.toArray();
        cells[QStringLiteral("%1,%2").arg(c[0].toInt()).arg(c[1].toInt())] = c[2].toString();
    }
    // 85 cells of the block and three in row 14: the label, the time and the note that the values
    // are stale. A save with the link alive has no such note and comes to 87.
    EXPECT_EQ(cells.size(), 85 + 3);
    EXPECT_EQ(cells["1,4"], "3L");
    EXPECT_EQ(cells["2,2"], u1->text()) << "the stale value as the panel shows it";
    EXPECT_EQ(cells["14,1"], "Reading time:");
    EXPECT_EQ(cells["14,2"], "2024-03-05 14:07:09");
    EXPECT_EQ(cells["14,3"], "stale since 14:07:09");
}

// Between a wiring choice and its first reply the panel holds a reading of the wiring before:
// saved under the new wiring's title, a three-wire reading would read as a dead phase.
TEST_F(Window, SaveWaitsForTheFirstReplyOfTheWiringChosen) {
    const QTemporaryDir folder;
    RecordingExcel*& excel = saveInto(folder.path());
    form.showWorkbook = [](const QString&) { return true; };
    giveReading();

    // Leaves a live request of the old wiring open, so that its reply arrives after the new
    // choice. This is the narrow case in which a reading could be taken for one of the wrong
    // wiring.
    do link.comunicationTimer();
    while (link.st.LastRegAddr == regRecordCount);
    find<QAbstractButton>("RadioButton2")->click();
    // The reply to the four-wire poll asked before the choice.
    comm.receive(Sim::InstrumentModel().liveFrame(MeasFrame::wiring3L1N, 0));
    // Save and Save As are separate ways to a workbook, and both have to refuse.
    for (const auto& save : std::initializer_list<std::function<void()>>{
             [&] { find<QAbstractButton>("BitBtn2")->click(); },
             [&] { form.saveAs(); },
         }) {
        const Shown refused = modalShownBy(save);
        EXPECT_EQ(refused.text,
                  "No reading of 3L yet: the instrument has not answered since 3L was chosen.");
        // Still null, so the factory was not even asked for an application.
        EXPECT_EQ(excel, nullptr) << "nothing written";
    }

    answerLive();
    find<QAbstractButton>("BitBtn2")->click();
    ASSERT_TRUE(excel);
    EXPECT_TRUE(excel->calls.contains("Cells(1,4)=3L")) << excel->calls.join('|').toStdString();
}

// Where the designed Song face is missing, the face standing in is wider: a caption then takes
// a smaller size rather than lose its colon; with the face there nothing changes.
TEST(DesignedFonts, AFaceStandingInShrinksTheCaptionToItsBox) {
    QFont missing;
    missing.setFamilies({QStringLiteral("No Such Song Face")});
    missing.setPixelSize(29);
    missing.setBold(true);
    const QString caption = QStringLiteral(" U1U2:");
    ASSERT_GT(QFontMetrics(missing).horizontalAdvance(caption), 89) << "a wide face stands in";
    const QFont fitted = fittedFont(missing, caption, 89);
    EXPECT_LE(QFontMetrics(fitted).horizontalAdvance(caption), 89);
    // One pixel more must overflow. Together with the check before, this shows that the caption
    // was not made smaller than needed.
    QFont larger = fitted;
    larger.setPixelSize(fitted.pixelSize() + 1);
    EXPECT_GT(QFontMetrics(larger).horizontalAdvance(caption), 89) << "the largest size that fits";
    const QFont song = designFont({Face::SimSun, -29, true, false, clBlack}, -29);
    // A box of 10 pixels is far too narrow for the caption, so any shrinking would show. The
    // designed face has to come back unchanged all the same.
    if (QFontDatabase::families().contains("AR PL UMing CN"))
        EXPECT_EQ(fittedFont(song, caption, 10), song) << "the designed face as designed";
}

TEST(RecordsView, CellTextIsCentredOnOneLineAndClipped) {
    QImage image(200, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Lies well inside the image, with white on all sides, so text running out of the cell would
    // leave pixels that can be found.
    const QRect cell(50, 20, 80, 24);
    const QFont font = RecordsView().gridFont();
    {
        // The painter lives in its own block because it must be finished before the pixels of the
        // image are read.
        QPainter painter(&image);
        RecordsView::StringGrid1DrawCell(&painter, cell, "U1U2U3: a text far wider than its cell",
                                         font, Qt::white);
    }
    // Gives the smallest rectangle around the blue pixels in an area, or an empty one if there are
    // none. The text is told from the background by strong blue with little red; white has full
    // red and is left out, and so are the pale edges of the letters.
    auto bluePixels = [&](const QRect& area) {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (area.contains(x, y) && qBlue(image.pixel(x, y)) > 200 &&
                    qRed(image.pixel(x, y)) < 100)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    EXPECT_FALSE(bluePixels(cell).isEmpty());
    // The rectangle for the whole image equals the one for the cell only if no blue pixel lies
    // outside it.
    EXPECT_EQ(bluePixels(image.rect()), bluePixels(cell)) << "nothing drawn outside the cell";

    // Wipes out the long text, which would otherwise be measured together with the short one.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        RecordsView::StringGrid1DrawCell(&painter, cell, "NO:1", font, Qt::white);
    }
    const QRect text = bluePixels(image.rect());
    ASSERT_FALSE(text.isEmpty());
    // The cell spans 50 to 129 and 20 to 43, so its centre is (89, 31). The drawn letters may lie
    // up to 2 pixels off across and 3 down, since they do not fill the whole line height: "NO:1"
    // has nothing below the baseline.
    EXPECT_NEAR(text.center().x(), cell.center().x(), 2);
    EXPECT_NEAR(text.center().y(), cell.center().y(), 3);
}

}  // namespace
