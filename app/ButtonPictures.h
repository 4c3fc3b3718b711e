// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Pictures of the toolbar's bitmap buttons, drawn here so that no image files
// need shipping, and the program icon, which the desktop shows too.

#include <QIcon>
#include <QPixmap>

enum class Picture { Read, Save, Clear, Help, Exit };

QPixmap buttonPicture(Picture picture);
QIcon programIcon();
