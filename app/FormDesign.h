// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window as designed: every control with its kind, parent, place,
// size, first caption, colours and font, at 96 pixels per inch. Plain data,
// free of Qt Widgets: the window builds itself from it and the form logic
// takes its start values from it.

#include <cstdint>
#include <optional>
#include <span>

// The window's colours by their design names. clNone: the control paints no
// background of its own, its parent shows through.
enum TColor : std::uint8_t {
    clNone,
    clBlack,
    clRed,
    clLime,
    clYellow,
    clBlue,
    clAqua,
    clTeal,
    clSilver,
    clMoneyGreen,
    clSkyBlue,
    clBtnFace,     // system colours: taken from the palette
    clWindowText,  //
    clHotLight,    // the hot-track colour of Windows, a fixed colour here
};

// 0xRRGGBB of a fixed colour; nullopt for clNone and the system colours.
std::optional<std::uint32_t> fixedRgb(TColor colour);

enum class Face : std::uint8_t {
    Parent,       // the parent's font, colour included
    MSSansSerif,  // "MS Sans Serif"
    SimSun,       // "宋体"
    SimSunGB,     // "宋体-方正超大字符集", GB2312
};

// A height below 0 is the character height in pixels, above 0 the cell
// height with the internal leading.
struct FontSpec {
    Face face = Face::Parent;
    int height = 0;
    bool bold = false;
    bool underline = false;
    TColor colour = clNone;
};

enum class Kind : std::uint8_t {
    BitBtn,  // picture above the caption
    Button,
    RadioButton,
    Edit,
    ReadOnlyEdit,
    Memo,           // both scroll bars
    Label,          // fixed size
    AutoSizeLabel,  // sizes itself to its text
    GroupBox,       // captioned group
    Page,           // group box without caption
    Grid,
};

constexpr int kNoTabStop = -1;

struct ControlDesign {
    const char* name;
    Kind kind;
    const char* parent;  // nullptr: the window's client area
    int left, top, width, height;
    // nullptr: the edit boxes whose texts the link keeps. Words are marked for translation in
    // the context "FormDesign"; names and units (" U1:", "  P/KW") stay as they are.
    const char* caption;
    TColor background;
    FontSpec font;
    int tabOrder;
};

// In creation order: a parent comes before its children, and a later sibling
// lies above an earlier one.
std::span<const ControlDesign> formDesign();

constexpr const char* kFormCaption = "Korvane Plus";
constexpr int kClientWidth = 885;
constexpr int kClientHeight = 672;
constexpr FontSpec kWindowFont{Face::MSSansSerif, -11, false, false, clBlue};
constexpr TColor kWindowColour = clBtnFace;
