// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormDesign.h"

#include <QtGlobal>
#include <array>

namespace {

// Holds the main window as one compile-time table and resolves the design's colours to RGB values.
// Fonts and start texts come first because the table rows refer to them, and label() shortens the
// rows of the fixed-size page labels. formDesign() hands out a view of the table, whose row order
// callers rely on when they create the controls. fixedRgb() resolves the colours that rows and
// fonts name, leaving clNone and the system colours to the caller. Nothing here changes at run
// time, so neither call needs any preparation.
constexpr FontSpec kParentFont{};
// The sign matters: designFont() turns -16 into a font of 16 pixels, while +16 would start a
// search for the size whose line height is closest to 16. Dropping it would change the text of all
// five toolbar buttons.
constexpr FontSpec kToolbarFont{Face::SimSun, -16, false, false, clWindowText};
constexpr FontSpec kStatusFont{Face::SimSun, -19, false, false, clWindowText};
constexpr FontSpec kCaptionFont{Face::SimSun, -29, false, false, clWindowText};
constexpr FontSpec kTotalFont{Face::SimSun, -29, true, false, clWindowText};
// The two radio buttons in GroupBox4 carry kParentFont, so by the rule of Face::Parent a change
// here reaches them too: bold, underlined and blue. The four push buttons beside them name
// kStatusFont and are not affected.
constexpr FontSpec kModeFont{Face::MSSansSerif, -16, true, true, clBlue};
constexpr FontSpec kGroupFont{Face::SimSunGB, -20, true, false, clBlue};
// label() gives this font to all its rows. NamePhase1 is written out in the table because its
// height is +29, a cell height, where this one is -29, a character height; turning that row into a
// label() call would change its text size.
constexpr FontSpec kPageLabelFont{Face::SimSun, -29, true, false, clBlack};
constexpr FontSpec kMessageFont{Face::SimSun, -24, false, false, clBlue};

// The leading blanks in these start texts are part of the layout: makeWidget() aligns labels to
// the left, so the blanks are what moves the figures away from the edge.
constexpr const char* kVolts = "  0.00 V";
constexpr const char* kMilliAmps = "   0.0 mA";
// The escape is the degree sign. In a UTF-8 execution character set it takes two bytes, so this
// text has 8 characters but 9 bytes, and reading it as Latin-1 would show a stray character before
// the sign.
constexpr const char* kAngle = "  360.0\u00b0";
constexpr const char* kPower = " 0.0000";
constexpr const char* kPowerFactor = "  1.000";

// Page labels: name labels and value labels share the font, and never take focus.
constexpr ControlDesign label(const char* name, const char* parent, int left, int top, int width,
                              int height, const char* caption, TColor background) {
    // The values fill ControlDesign by position, so a field added or moved there has to be
    // followed here. Place and size are all plain int, and a swap among them compiles without
    // complaint.
    return {name,   Kind::Label, parent,     left,           top,       width,
            height, caption,     background, kPageLabelFont, kNoTabStop};
}

// The element count is deduced from the rows, which works only while every row has the type
// ControlDesign. Places count from the parent's corner: DataU1 at 83,41 lies in GroupBox5 at 16,8,
// itself in GroupBox1 at 8,191, which puts it at 107,240 in the window. Tab orders count among
// siblings: the window's own tab stops use 0 to 17 once each, and those in GroupBox4 start again
// at 0. The three pages share one rectangle, so resizing one means resizing all three.
constexpr std::array kDesign{
    ControlDesign{"BitBtn1", Kind::BitBtn, nullptr, 8, 8, 89, 81,
                  QT_TRANSLATE_NOOP("FormDesign", "Read"), clNone, kToolbarFont, 0},
    ControlDesign{"BitBtn2", Kind::BitBtn, nullptr, 113, 8, 89, 81,
                  QT_TRANSLATE_NOOP("FormDesign", "Save"), clNone, kToolbarFont, 1},
    ControlDesign{"BitBtn3", Kind::BitBtn, nullptr, 218, 8, 89, 81,
                  QT_TRANSLATE_NOOP("FormDesign", "Clear"), clNone, kToolbarFont, 2},
    ControlDesign{"BitBtn4", Kind::BitBtn, nullptr, 328, 8, 89, 81,
                  QT_TRANSLATE_NOOP("FormDesign", "Help"), clNone, kToolbarFont, 3},
    ControlDesign{"BitBtn5", Kind::BitBtn, nullptr, 435, 8, 89, 81,
                  QT_TRANSLATE_NOOP("FormDesign", "Exit"), clNone, kToolbarFont, 4},
    ControlDesign{"Edit1", Kind::ReadOnlyEdit, nullptr, 540, 8, 129, 27, nullptr, clMoneyGreen,
                  kStatusFont, 5},
    ControlDesign{"Edit2", Kind::ReadOnlyEdit, nullptr, 540, 62, 129, 27, nullptr, clMoneyGreen,
                  kStatusFont, 6},
    ControlDesign{"Label1", Kind::AutoSizeLabel, nullptr, 540, 103, 60, 29,
                  QT_TRANSLATE_NOOP("FormDesign", "Save"), clNone, kCaptionFont, kNoTabStop},
    ControlDesign{"Label2", Kind::AutoSizeLabel, nullptr, 540, 125, 75, 29,
                  QT_TRANSLATE_NOOP("FormDesign", "Total"), clNone, kCaptionFont, kNoTabStop},
    ControlDesign{"Edit3", Kind::ReadOnlyEdit, nullptr, 632, 122, 105, 37, nullptr, clAqua,
                  kTotalFont, 7},

    ControlDesign{"GroupBox4", Kind::GroupBox, nullptr, 8, 95, 515, 82,
                  QT_TRANSLATE_NOOP("FormDesign", "Mode"), clNone, kModeFont, 16},
    ControlDesign{"RadioButton1", Kind::RadioButton, "GroupBox4", 16, 32, 93, 17, "3L-1N", clNone,
                  kParentFont, 4},
    ControlDesign{"RadioButton2", Kind::RadioButton, "GroupBox4", 16, 55, 93, 17, "3L", clNone,
                  kParentFont, 5},
    ControlDesign{"Button1", Kind::Button, "GroupBox4", 115, 25, 89, 49,
                  QT_TRANSLATE_NOOP("FormDesign", "OnLine1"), clNone, kStatusFont, 0},
    ControlDesign{"Button2", Kind::Button, "GroupBox4", 210, 25, 89, 49,
                  QT_TRANSLATE_NOOP("FormDesign", "OnLine2"), clNone, kStatusFont, 1},
    ControlDesign{"Button4", Kind::Button, "GroupBox4", 305, 25, 92, 49,
                  QT_TRANSLATE_NOOP("FormDesign", "OnLine3"), clNone, kStatusFont, 2},
    ControlDesign{"Button5", Kind::Button, "GroupBox4", 403, 25, 100, 49,
                  QT_TRANSLATE_NOOP("FormDesign", "Data"), clNone, kStatusFont, 3},

    // The pages lie on top of each other; GroupBox1, made last, covers the others.
    ControlDesign{"GroupBox3", Kind::Page, nullptr, 8, 191, 801, 431, "", clTeal, kParentFont, 15},
    ControlDesign{"GroupBox8", Kind::GroupBox, "GroupBox3", 13, 3, 773, 414,
                  QT_TRANSLATE_NOOP("FormDesign", "Phasor"), clNone, kGroupFont, kNoTabStop},
    label("namePhaseU1", "GroupBox8", 34, 49, 65, 35, " U1:", clBtnFace),
    label("DataVectorPhase1", "GroupBox8", 105, 49, 153, 35, kAngle, clYellow),
    label("namePhaseU2", "GroupBox8", 279, 49, 65, 35, " U2:", clBtnFace),
    label("DataVectorPhase2", "GroupBox8", 350, 49, 153, 35, kAngle, clYellow),
    label("namePhaseU3", "GroupBox8", 527, 49, 65, 35, " U3:", clBtnFace),
    label("DataVectorPhase3", "GroupBox8", 598, 49, 153, 35, kAngle, clYellow),
    label("namePhaseI1", "GroupBox8", 34, 116, 65, 35, " I1:", clBtnFace),
    label("DataVectorPhase4", "GroupBox8", 105, 116, 153, 35, kAngle, clLime),
    label("namePhaseI2", "GroupBox8", 279, 116, 65, 35, " I2:", clBtnFace),
    label("DataVectorPhase5", "GroupBox8", 350, 116, 153, 35, kAngle, clLime),
    label("namePhaseI3", "GroupBox8", 527, 116, 65, 35, " I3:", clBtnFace),
    label("DataVectorPhase6", "GroupBox8", 598, 116, 153, 35, kAngle, clLime),
    label("NamePhasedetect1", "GroupBox8", 128, 195, 130, 35, " U1U2U3:", clBtnFace),
    label("DatePhasedetect1", "GroupBox8", 279, 195, 186, 35, " Static", clYellow),
    label("NamePhasedetect2", "GroupBox8", 128, 258, 130, 35, " I1I2I3:", clBtnFace),
    label("DatePhasedetect2", "GroupBox8", 279, 258, 186, 35, " Static", clLime),

    ControlDesign{"GroupBox2", Kind::Page, nullptr, 8, 191, 801, 431, "", clSkyBlue, kParentFont,
                  17},
    ControlDesign{"GroupBox7", Kind::GroupBox, "GroupBox2", 16, 3, 773, 414,
                  QT_TRANSLATE_NOOP("FormDesign", "Power"), clNone, kGroupFont, kNoTabStop},
    label("NamePOWERP", "GroupBox7", 87, 34, 130, 35, "  P/KW", clBtnFace),
    label("NamePOWERQ", "GroupBox7", 247, 34, 130, 35, " Q/Kvar", clBtnFace),
    label("NamePOWERS", "GroupBox7", 404, 34, 129, 35, " S/KVA", clBtnFace),
    label("NamePOWERPF", "GroupBox7", 559, 34, 129, 35, "   PF", clBtnFace),
    label("NamePOWER1", "GroupBox7", 27, 75, 54, 35, " 1:", clBtnFace),
    label("DataPOWERP1", "GroupBox7", 87, 75, 130, 35, kPower, clYellow),
    label("DataPOWERQ1", "GroupBox7", 248, 75, 129, 35, kPower, clYellow),
    label("DataPOWERS1", "GroupBox7", 404, 75, 129, 35, kPower, clYellow),
    label("DataPOWERPF1", "GroupBox7", 559, 75, 129, 35, kPowerFactor, clYellow),
    label("NamePOWER2", "GroupBox7", 27, 137, 54, 35, " 2:", clBtnFace),
    label("DataPOWERP2", "GroupBox7", 87, 137, 130, 35, kPower, clLime),
    label("DataPOWERQ2", "GroupBox7", 248, 137, 129, 35, kPower, clLime),
    label("DataPOWERS2", "GroupBox7", 404, 137, 129, 35, kPower, clLime),
    label("DataPOWERPF2", "GroupBox7", 559, 137, 129, 35, kPowerFactor, clLime),
    label("NamePOWER3", "GroupBox7", 27, 195, 54, 35, " 3:", clBtnFace),
    label("DataPOWERP3", "GroupBox7", 87, 195, 130, 35, kPower, clRed),
    label("DataPOWERQ3", "GroupBox7", 247, 195, 130, 35, kPower, clRed),
    label("DataPOWERS3", "GroupBox7", 403, 195, 130, 35, kPower, clRed),
    label("DataPOWERPF3", "GroupBox7", 559, 195, 129, 35, kPowerFactor, clRed),
    label("NamePOWER4", "GroupBox7", 27, 258, 54, 35, " T:", clBtnFace),
    label("DataPOWERTP", "GroupBox7", 87, 259, 130, 35, kPower, clHotLight),
    label("DataPOWERTQ", "GroupBox7", 248, 259, 130, 35, kPower, clHotLight),
    label("DataPOWERTS", "GroupBox7", 404, 259, 130, 35, kPower, clHotLight),
    label("DataPOWERTPF", "GroupBox7", 559, 259, 129, 35, kPowerFactor, clHotLight),
    label("nameFreq", "GroupBox7", 93, 324, 78, 35, QT_TRANSLATE_NOOP("FormDesign", "Freq:"),
          clBtnFace),
    label("DataFreq", "GroupBox7", 183, 327, 195, 33, "  00.00Hz", clYellow),
    label("nameIN", "GroupBox7", 426, 326, 54, 35, "In:", clBtnFace),
    label("DataIn", "GroupBox7", 488, 326, 200, 35, "  0.000A", clAqua),

    ControlDesign{"GroupBox1", Kind::Page, nullptr, 8, 191, 801, 431, "", clSilver, kParentFont, 8},
    ControlDesign{"GroupBox5", Kind::GroupBox, "GroupBox1", 16, 8, 537, 181,
                  QT_TRANSLATE_NOOP("FormDesign", "Voltage/Current"), clNone, kGroupFont,
                  kNoTabStop},
    label("nameU1", "GroupBox5", 3, 47, 65, 35, " U1:", clNone),
    label("DataU1", "GroupBox5", 83, 41, 153, 35, kVolts, clYellow),
    label("nameI1", "GroupBox5", 248, 44, 65, 35, " I1:", clNone),
    label("DataI1", "GroupBox5", 319, 41, 153, 35, kMilliAmps, clYellow),
    label("nameU2", "GroupBox5", 3, 88, 65, 35, " U2:", clNone),
    label("DataU2", "GroupBox5", 83, 82, 153, 35, kVolts, clLime),
    label("nameI2", "GroupBox5", 248, 85, 65, 35, " I2:", clNone),
    label("DataI2", "GroupBox5", 319, 82, 153, 35, kMilliAmps, clLime),
    label("nameU3", "GroupBox5", 3, 129, 65, 27, " U3:", clNone),
    label("DataU3", "GroupBox5", 83, 123, 153, 35, kVolts, clRed),
    label("nameI3", "GroupBox5", 248, 126, 65, 35, " I3:", clNone),
    label("DataI3", "GroupBox5", 319, 123, 153, 35, kMilliAmps, clRed),
    ControlDesign{"GroupBox6", Kind::GroupBox, "GroupBox1", 14, 195, 772, 219,
                  QT_TRANSLATE_NOOP("FormDesign", "Phase"), clNone, kGroupFont, kNoTabStop},
    ControlDesign{"NamePhase1",
                  Kind::Label,
                  "GroupBox6",
                  0,
                  41,
                  89,
                  35,
                  " U1U2:",
                  clNone,
                  {Face::SimSun, 29, true, false, clBlack},
                  kNoTabStop},
    label("DataPhase1", "GroupBox6", 95, 41, 153, 36, kAngle, clYellow),
    label("NamePhase4", "GroupBox6", 254, 41, 89, 35, " I1I2:", clNone),
    label("DataPhase4", "GroupBox6", 349, 41, 153, 36, kAngle, clYellow),
    label("NamePhase7", "GroupBox6", 516, 41, 89, 35, " U1I1:", clNone),
    label("DataPhase7", "GroupBox6", 611, 41, 153, 36, kAngle, clYellow),
    label("NamePhase2", "GroupBox6", 0, 89, 89, 35, " U2U3:", clNone),
    label("DataPhase2", "GroupBox6", 95, 90, 153, 36, kAngle, clLime),
    label("NamePhase5", "GroupBox6", 254, 91, 89, 35, " I2I3:", clNone),
    label("DataPhase5", "GroupBox6", 349, 89, 153, 36, kAngle, clLime),
    label("NamePhase8", "GroupBox6", 516, 90, 89, 35, " U2I2:", clNone),
    label("DataPhase8", "GroupBox6", 611, 89, 153, 36, kAngle, clLime),
    label("NamePhase3", "GroupBox6", 0, 138, 89, 35, " U3U1:", clNone),
    label("DataPhase3", "GroupBox6", 95, 139, 153, 36, kAngle, clRed),
    label("NamePhase6", "GroupBox6", 254, 140, 89, 35, " I3I1:", clNone),
    label("DataPhase6", "GroupBox6", 349, 139, 153, 36, kAngle, clRed),
    label("NamePhase9", "GroupBox6", 518, 139, 89, 35, " U3I3:", clNone),
    label("DataPhase9", "GroupBox6", 611, 139, 153, 36, kAngle, clRed),

    ControlDesign{"StringGrid1", Kind::Grid, nullptr, -5, 614, 161, 74, "", clNone, kParentFont,
                  14},
    ControlDesign{"Edit7", Kind::Edit, nullptr, 8, 628, 801, 32, nullptr, clBtnFace, kMessageFont,
                  11},
    ControlDesign{"Button3", Kind::Button, nullptr, 706, 8, 89, 33, "Button3", clNone, kParentFont,
                  13},
    ControlDesign{"Button6", Kind::Button, nullptr, 706, 62, 89, 32, "Button6", clNone, kParentFont,
                  9},
    ControlDesign{"Memo1", Kind::Memo, nullptr, 824, 601, 81, 49, "Memo1", clNone, kParentFont, 10},
    ControlDesign{"Memo2", Kind::Memo, nullptr, 824, 656, 72, 48, "Memo2", clNone, kParentFont, 12},
};

}  // namespace

// The span points into the table itself, which has static storage, so it and its strings stay
// valid for the whole run. Captions come out untranslated, because QT_TRANSLATE_NOOP only marks a
// literal for the translation tools; the caller has to look the words up. "Save" stands in two
// rows, BitBtn2 and Label1, and so shares one translation.
std::span<const ControlDesign> formDesign() {
    return kDesign;
}

// An empty result means that the colour is not fixed, not that it is black: clBlack gives an
// optional that holds 0x000000. Callers must test the optional and not the number, as colour() in
// DesignedWidgets.cpp does before it turns to the palette.
std::optional<std::uint32_t> fixedRgb(TColor colour) {
    // There is no default label, so a compiler that checks switches over enumerations can report a
    // colour added to TColor but not here.
    switch (colour) {
        case clBlack:
            return 0x000000;
        case clRed:
            return 0xFF0000;
        case clLime:
            return 0x00FF00;
        case clYellow:
            return 0xFFFF00;
        case clBlue:
            return 0x0000FF;
        case clAqua:
            return 0x00FFFF;
        case clTeal:
            return 0x008080;
        case clSilver:
            return 0xC0C0C0;
        case clMoneyGreen:
            return 0xC0DCC0;
        // Red is the highest byte: 0xA6CAF0 is red 166, green 202, blue 240. A Windows COLORREF
        // has red lowest, so a value taken from one needs red and blue swapped.
        case clSkyBlue:
            return 0xA6CAF0;
        case clHotLight:  // the hot-track colour of Windows, whatever the desktop's link colour
            return 0x0066CC;
        // These three share one answer, so a caller cannot tell "no background" from "ask the
        // palette" by the result and has to compare with clNone.
        case clNone:
        case clBtnFace:
        case clWindowText:
            return std::nullopt;
    }
    // Reached only by a value outside the enumerators, which a cast can produce; without it the
    // function would then end without a return value.
    return std::nullopt;
}
