// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesignedWidgets.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>

#include "ButtonPictures.h"
#include "RecordsView.h"

namespace {

// Turns rows of the design table into Qt objects: a widget for each kind of control, and fonts,
// colours and palette roles to dress it with. makeWidget() sets only what follows from the kind,
// so the caller still has to apply the rest. For fonts, designFont() comes first and fittedFont()
// may then shrink its result to a caption's width. Colours pass through colour(), and
// readableAgainst() chooses between two of them by contrastRatio(). No function keeps changing
// state between calls.
QStringList families(Face face) {
    // Fall back on a Song face that Debian ships (fonts-arphic-uming).
    const QStringList song{QStringLiteral("宋体"), QStringLiteral("SimSun"),
                           QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW")};
    switch (face) {
        case Face::MSSansSerif:
            return {QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")};
        case Face::SimSun:
            return song;
        case Face::SimSunGB:
            return QStringList{QStringLiteral("宋体-方正超大字符集")} + song;
        case Face::Parent:
            break;
    }
    return {};
}

// The pixel size whose line height comes closest to a cell height.
int pixelSizeForCell(QFont font, int cellHeight) {
    int best = 1;
    int bestMiss = INT_MAX;
    for (int px = 1; px <= cellHeight; ++px) {
        font.setPixelSize(px);
        const int miss = std::abs(QFontMetrics(font).height() - cellHeight);
        // The strict comparison keeps the smaller of two sizes that miss by the same amount. A
        // cell height of 0 skips the loop and yields size 1.
        if (miss < bestMiss) {
            best = px;
            bestMiss = miss;
        }
    }
    return best;
}

Picture pictureOf(const QString& bitBtn) {
    static const std::map<QString, Picture> pictures{
        {QStringLiteral("BitBtn1"), Picture::Read},  {QStringLiteral("BitBtn2"), Picture::Save},
        {QStringLiteral("BitBtn3"), Picture::Clear}, {QStringLiteral("BitBtn4"), Picture::Help},
        {QStringLiteral("BitBtn5"), Picture::Exit},
    };
    // at() throws std::out_of_range for a name not in the map, so a new BitBtn row in the design
    // needs an entry here.
    return pictures.at(bitBtn);
}

}  // namespace

QFont designFont(const FontSpec& look, int height) {
    QFont font;
    font.setFamilies(families(look.face));
    font.setBold(look.bold);
    font.setUnderline(look.underline);
    // The families and weight must be set before this line, because the search measures the font
    // it is given. A height of -16 becomes 16 pixels at once; a height of 29 tries 1 to 29 pixels
    // and keeps the closest line height.
    font.setPixelSize(height < 0 ? -height : pixelSizeForCell(font, height));
    return font;
}

QFont fittedFont(QFont font, const QString& text, int width) {
    // QFontInfo reports the face really in use. If it is one of the requested families, the
    // designed size stands, even where the text is wider than the control.
    if (width <= 0 || font.families().contains(QFontInfo(font).family())) return font;
    constexpr int kSmallest = 6;
    // Shrinking stops at 6 pixels, so a very long text can still be wider than `width`.
    while (font.pixelSize() > kSmallest && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

QColor colour(TColor c) {
    // fromRgb() ignores the alpha byte, so a plain 0xRRGGBB value comes out opaque.
    if (const auto rgb = fixedRgb(c)) return QColor::fromRgb(*rgb);
    const QPalette system = QApplication::palette();
    switch (c) {
        case clWindowText:
            return system.color(QPalette::WindowText);
        default:
            // clNone ends up here as well as clBtnFace, so a caller that wants the parent to show
            // through must check for clNone itself.
            return system.color(QPalette::Button);
    }
}

double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Black on white gives (1 + 0.05) / (0 + 0.05) = 21; two equal colours give 1. The order of
    // the arguments does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableAgainst(const QColor& wanted, const QColor& other, const QColor& fallback) {
    return contrastRatio(wanted, other) >= 4.5 ? wanted : fallback;
}

QPalette::ColorRole fillRole(Kind kind) {
    switch (kind) {
        case Kind::Edit:
        case Kind::ReadOnlyEdit:
        case Kind::Memo:
        case Kind::Grid:
            return QPalette::Base;
        case Kind::BitBtn:
        case Kind::Button:
            return QPalette::Button;
        default:
            return QPalette::Window;
    }
}

QWidget* makeWidget(const ControlDesign& design, QWidget* parent) {
    const QString name = QString::fromLatin1(design.name);
    switch (design.kind) {
        case Kind::BitBtn: {
            auto* button = new QToolButton(parent);
            const QPixmap picture = buttonPicture(pictureOf(name));
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            button->setIcon(picture);
            button->setIconSize(picture.size());
            return button;
        }
        case Kind::Button:
            return new QPushButton(parent);
        case Kind::RadioButton:
            return new QRadioButton(parent);
        case Kind::Edit:
        case Kind::ReadOnlyEdit: {
            auto* edit = new QLineEdit(parent);
            edit->setReadOnly(design.kind == Kind::ReadOnlyEdit);
            return edit;
        }
        case Kind::Memo: {
            auto* memo = new QPlainTextEdit(parent);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            return memo;
        }
        case Kind::Label:
        case Kind::AutoSizeLabel: {
            auto* label = new QLabel(parent);
            // Without this QLabel guesses the format and could read a text as markup.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case Kind::GroupBox:
        case Kind::Page:
            return new QGroupBox(parent);
        case Kind::Grid:
            return new RecordsView(parent);
    }
    return nullptr;
}
