// SPDX-License-Identifier: GPL-3.0-or-later
#include "ButtonPictures.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

const QColor kOutline(40, 40, 60);

QPixmap blank(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A block arrow from `from` to `to`.
void drawArrow(QPainter& p, QPointF from, QPointF to, qreal shaft, qreal head, const QColor& fill) {
    const QLineF line(from, to);
    const qreal length = line.length();
    QPainterPath path;
    path.moveTo(0, -shaft / 2);
    path.lineTo(length - head, -shaft / 2);
    path.lineTo(length - head, -head / 2);
    path.lineTo(length, 0);
    path.lineTo(length - head, head / 2);
    path.lineTo(length - head, shaft / 2);
    path.lineTo(0, shaft / 2);
    path.closeSubpath();
    p.save();
    p.translate(from);
    p.rotate(-line.angle());
    p.setPen(QPen(kOutline, 1));
    p.setBrush(fill);
    p.drawPath(path);
    p.restore();
}

// The instrument with a record coming down from it.
void drawRead(QPainter& p) {
    p.setPen(QPen(kOutline, 1.5));
    p.setBrush(QColor(225, 225, 215));
    p.drawRoundedRect(QRectF(6, 28, 38, 18), 3, 3);
    p.setBrush(QColor(60, 160, 90));
    p.drawRect(QRectF(11, 33, 18, 8));
    p.setBrush(QColor(230, 60, 50));
    p.drawEllipse(QPointF(36, 37), 3, 3);
    drawArrow(p, {25, 2}, {25, 27}, 8, 16, QColor(40, 110, 220));
}

void drawSave(QPainter& p) {
    QPainterPath body;
    body.moveTo(6, 5);
    body.lineTo(38, 5);
    body.lineTo(45, 12);
    body.lineTo(45, 45);
    body.lineTo(6, 45);
    body.closeSubpath();
    p.setPen(QPen(kOutline, 1.5));
    p.setBrush(QColor(45, 80, 160));
    p.drawPath(body);
    p.setBrush(QColor(200, 205, 215));
    p.drawRect(QRectF(14, 5, 20, 13));
    p.setBrush(QColor(45, 80, 160));
    p.drawRect(QRectF(27, 8, 4, 8));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(11, 26, 29, 19));
    p.setPen(QPen(QColor(150, 160, 180), 1.5));
    for (int y : {31, 36, 41}) p.drawLine(QPointF(15, y), QPointF(36, y));
}

// A waste bin.
void drawClear(QPainter& p) {
    p.setPen(QPen(kOutline, 1.5));
    p.setBrush(QColor(170, 175, 185));
    p.drawRect(QRectF(9, 9, 32, 5));
    p.drawRect(QRectF(20, 5, 10, 4));
    QPolygonF bin{QPointF(12, 15), QPointF(38, 15), QPointF(35, 46), QPointF(15, 46)};
    p.setBrush(QColor(205, 210, 220));
    p.drawPolygon(bin);
    p.setPen(QPen(QColor(110, 115, 130), 2));
    for (qreal x : {19.0, 25.0, 31.0}) p.drawLine(QPointF(x, 19), QPointF(x, 42));
}

void drawHelp(QPainter& p) {
    QRadialGradient shade(QPointF(20, 18), 26);
    shade.setColorAt(0, QColor(90, 160, 255));
    shade.setColorAt(1, QColor(20, 70, 190));
    p.setPen(QPen(kOutline, 1.5));
    p.setBrush(shade);
    p.drawEllipse(QRectF(3, 3, 44, 44));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(32);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(3, 3, 44, 44), Qt::AlignCenter, QStringLiteral("?"));
}

// An open door with the way out.
void drawExit(QPainter& p) {
    p.setPen(QPen(kOutline, 1.5));
    p.setBrush(QColor(120, 80, 45));
    p.drawRect(QRectF(5, 4, 26, 42));
    p.setBrush(QColor(250, 245, 225));
    p.drawRect(QRectF(9, 8, 18, 38));
    QPolygonF door{QPointF(9, 8), QPointF(20, 12), QPointF(20, 46), QPointF(9, 46)};
    p.setBrush(QColor(175, 120, 70));
    p.drawPolygon(door);
    p.setBrush(QColor(240, 200, 60));
    p.drawEllipse(QPointF(18, 29), 1.5, 1.5);
    drawArrow(p, {24, 27}, {48, 27}, 8, 15, QColor(50, 170, 70));
}

}  // namespace

QPixmap buttonPicture(Picture picture) {
    const bool square = picture == Picture::Save || picture == Picture::Help;
    QPixmap pixmap = blank(50, square ? 50 : 49);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (picture) {
        case Picture::Read:
            drawRead(p);
            break;
        case Picture::Save:
            drawSave(p);
            break;
        case Picture::Clear:
            drawClear(p);
            break;
        case Picture::Help:
            drawHelp(p);
            break;
        case Picture::Exit:
            drawExit(p);
            break;
    }
    return pixmap;
}

// A dial with the three phasors in the phase colours of the panel. Its one
// source is packaging/org.korvane.KorvanePlus.svg, rendered at build time in
// every size the desktop's icon theme gets.
QIcon programIcon() {
    QIcon icon;
    const QDir sizes(QStringLiteral(":/icons/program"));
    for (const QString& name : sizes.entryList(QDir::Files)) icon.addFile(sizes.filePath(name));
    return icon;
}
