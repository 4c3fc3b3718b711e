// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's widgets as the design table gives them: the widget of each
// control's kind, and the fonts and colours of the design in Qt's terms.

#include <QColor>
#include <QFont>
#include <QPalette>

#include "FormDesign.h"

class QWidget;

// A new widget of the control's kind, without name, place or look.
QWidget* makeWidget(const ControlDesign& design, QWidget* parent);
// The font `look` at `height`: below 0 the character height in pixels, above 0
// the cell height whose line height the font comes closest to.
QFont designFont(const FontSpec& look, int height);
// `font`, or where its face is missing and another stands in, the largest smaller size at which
// `text` fits `width`: a wider face loses no character of a caption.
QFont fittedFont(QFont font, const QString& text, int width);
// A design colour; the system colours come from the application's palette.
QColor colour(TColor c);
// The contrast ratio of two colours as the accessibility guidelines define it, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);
// `wanted` where it stands out from `other` at 4.5:1, else `fallback`: a palette's colour that
// would be lost against a colour the design fixes gives way to the design's own.
QColor readableAgainst(const QColor& wanted, const QColor& other, const QColor& fallback);
// The palette role that paints the background of a control of that kind.
QPalette::ColorRole fillRole(Kind kind);
