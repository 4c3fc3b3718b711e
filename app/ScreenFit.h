// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Windows beyond the main one take the size they were designed for only where the screen has
// room for it: at a large scale factor a screen holds fewer pixels of the program's own.

#include <QSize>

class QWidget;

// `preferred`, made no larger than `available`, and no smaller than `minimum` where room allows.
QSize fittedSize(QSize preferred, QSize minimum, QSize available);
// Resizes `window` to `preferred` within the free area of its screen, its frame included, and
// moves it there.
void fitToScreen(QWidget* window, QSize preferred);
