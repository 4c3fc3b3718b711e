#pragma once

// Pictures of the toolbar's bitmap buttons and the program icon, drawn here
// so that no image files need shipping.

#include <QIcon>
#include <QPixmap>

enum class Picture { Read, Save, Clear, Help, Exit };

QPixmap buttonPicture(Picture picture);
QIcon programIcon();
