// SPDX-License-Identifier: GPL-3.0-or-later
#include "FocusRing.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace {

// Keeps a frame around whichever control inside the area has the focus. The application's
// focusChanged signal picks the control, an event filter on it reports moves, resizes, hiding and
// showing, and follow() places or hides the ring accordingly.
constexpr int kWidth = 2;
// Dark orange: seen on the design's light greys, greens and blues alike.
const QColor kRingColour(204, 85, 0);

}  // namespace

FocusRing::FocusRing(QWidget* area) : QWidget(area), area_(area) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { focusMoved(now); });
}

void FocusRing::focusMoved(QWidget* now) {
    // The filter leaves the old control first, so that just one control at a time drives the ring.
    if (framed_) framed_->removeEventFilter(this);
    framed_ = now && area_->isAncestorOf(now) ? now : nullptr;
    if (framed_) framed_->installEventFilter(this);
    follow();
}

void FocusRing::follow() {
    if (!framed_ || !framed_->isVisible()) {
        hide();
        return;
    }
    const QRect rect(framed_->mapTo(area_, QPoint(0, 0)), framed_->size());
    // The ring reaches 3 pixels beyond the control on each side: 2 for the line and 1 as a gap.
    setGeometry(rect.adjusted(-kWidth - 1, -kWidth - 1, kWidth + 1, kWidth + 1));
    show();
    raise();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == framed_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                               event->type() == QEvent::Hide || event->type() == QEvent::Show))
        follow();
    // The filter only watches; returning true would keep the event from the control.
    return false;
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPen pen(kRingColour, kWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawRect(
        QRectF(rect()).adjusted(kWidth / 2.0, kWidth / 2.0, -kWidth / 2.0, -kWidth / 2.0));
}
