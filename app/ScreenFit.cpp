// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScreenFit.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

QSize fittedSize(QSize preferred, QSize minimum, QSize available) {
    return preferred.boundedTo(available).expandedTo(minimum.boundedTo(available));
}

void fitToScreen(QWidget* window, QSize preferred) {
    const QScreen* screen = window->screen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    // Room for a title bar and borders, which the window does not know before it is shown.
    const QSize frame(16, 48);
    const QSize size = fittedSize(preferred, window->minimumSizeHint(), free.size() - frame);
    window->resize(size);
    const QPoint centred = free.center() - QPoint(size.width(), size.height()) / 2;
    window->move(centred.x(), std::max(free.top(), centred.y() - frame.height() / 2));
}
