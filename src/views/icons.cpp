/*
 * Draws the program's pictures with QPainter instead of loading image files. Render makes a
 * transparent square pixmap of the asked size, turns on antialiasing and scales it so that every
 * drawing routine works in a 32 x 32 grid. ActionIcon picks an action's drawing through Paint's
 * switch and renders it at both 16 and 32 pixels. DeviceTreeIcon renders one 16-pixel picture: the
 * logger for 1, a plug for anything else. An unknown action image falls to the default case and
 * gives an icon whose pixmaps are fully transparent.
 */
#include "views/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>

namespace rof2 {

namespace {

const QColor kInk(40, 40, 40);

// The logger: a grey box with a small display and a cable.
void DrawLogger(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(190, 196, 204));
    p.drawRoundedRect(r, 2, 2);
    p.setBrush(QColor(60, 150, 90));
    // The display fills the top 35% of the box, inset 2 units at the left, right and top. For the
    // 11 x 15 box of kImgRecRead it is 7 wide and 5.25 high.
    p.drawRect(QRectF(r.left() + 2, r.top() + 2, r.width() - 4, r.height() * 0.35));
    p.setPen(QPen(kInk, 1.6));
    // The cable hangs 4 units below the middle of the bottom edge, so callers leave room under the
    // rectangle.
    p.drawLine(QPointF(r.center().x(), r.bottom()), QPointF(r.center().x(), r.bottom() + 4));
}

void DrawTable(QPainter& p, const QRectF& r, const QColor& head) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    // The head band is inset half a unit so that the 1-wide frame drawn just before stays visible
    // around it.
    p.fillRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.height() / 4), head);
    // Three lines split the table into four rows of equal height; the first row is the head band.
    for (int i = 1; i < 4; ++i) {
        const double y = r.top() + r.height() * i / 4;
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
    // A single column line at a third of the width.
    p.drawLine(QPointF(r.left() + r.width() / 3, r.top()),
               QPointF(r.left() + r.width() / 3, r.bottom()));
}

void DrawCross(QPainter& p, const QPointF& c, double s) {
    p.setPen(QPen(QColor(210, 30, 30), 3.2, Qt::SolidLine, Qt::RoundCap));
    // The two diagonals reach s from the centre each way, so s = 6 gives a cross 12 units across.
    p.drawLine(c + QPointF(-s, -s), c + QPointF(s, s));
    p.drawLine(c + QPointF(-s, s), c + QPointF(s, -s));
}

void DrawArrow(QPainter& p, QPointF from, QPointF to, const QColor& c) {
    p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    const QPointF d = to - from;
    // `from` and `to` must differ, because the unit vector below divides by this length.
    const double len = std::hypot(d.x(), d.y());
    // u is the unit vector along the shaft, and n is the unit normal to it.
    const QPointF u = d / len, n(-u.y(), u.x());
    // The tip sits 3 units beyond `to` and the back edge 5 units behind it, 10 units wide. For the
    // exit arrow from (15,16) to (26,16), u = (1,0) and n = (0,1), which gives the head (29,16),
    // (21,21), (21,11).
    QPolygonF head{to + u * 3, to - u * 5 + n * 5, to - u * 5 - n * 5};
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(head);
}

void DrawClock(QPainter& p, const QPointF& c, double r) {
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(QColor(255, 252, 235));
    p.drawEllipse(c, r, r);
    // The hands: one points up to 70% of the radius, the other right to half of it.
    p.drawLine(c, c + QPointF(0, -r * 0.7));
    p.drawLine(c, c + QPointF(r * 0.5, 0));
}

void DrawSheet(QPainter& p, const QColor& band, const QString& letter) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    // The sheet sits on the right. The loop draws four row lines at y = 9, 14, 19 and 24 (plus
    // half), and one column line follows at 18.5.
    p.drawRect(QRectF(8.5, 3.5, 20, 25));
    p.setPen(QPen(QColor(150, 150, 150), 1));
    for (int y = 9; y < 28; y += 5)
        p.drawLine(QPointF(9, y + 0.5), QPointF(28, y + 0.5));
    p.drawLine(QPointF(18.5, 4), QPointF(18.5, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    // The coloured letter square is drawn after the grid, so it covers the sheet's left part.
    p.drawRoundedRect(QRectF(2, 10, 16, 16), 2, 2);
    QFont f;
    f.setBold(true);
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 10, 16, 16), Qt::AlignCenter, letter);
}

void Paint(QPainter& p, int image) {
    switch (image) {
    case kImgRecRead: // records flowing from the logger into the table
        DrawLogger(p, QRectF(2.5, 3.5, 11, 15));
        DrawTable(p, QRectF(15.5, 12.5, 14, 16), QColor(120, 170, 230));
        DrawArrow(p, QPointF(8, 24), QPointF(12, 27), QColor(30, 120, 200));
        break;
    case kImgTimeSynchr: { // a clock between two turning arrows
        DrawClock(p, QPointF(16, 16), 8.5);
        p.setPen(QPen(QColor(30, 140, 60), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt measures angles in sixteenths of a degree. Each arc spans 110 degrees, one starting
        // at 100 and the other at -80, so the two sit on opposite sides of the clock.
        p.drawArc(QRectF(3, 3, 26, 26), 100 * 16, 110 * 16);
        p.drawArc(QRectF(3, 3, 26, 26), -80 * 16, 110 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 140, 60));
        // These triangles sit at the far ends of the two arcs as their arrowheads: near (4,22) for
        // the first and (27,10) for the second.
        p.drawPolygon(QPolygonF{{1, 19}, {8, 19}, {4, 25}});
        p.drawPolygon(QPolygonF{{24, 13}, {31, 13}, {28, 7}});
        break;
    }
    case kImgClearDev:
        DrawLogger(p, QRectF(8.5, 4.5, 15, 20));
        DrawCross(p, QPointF(22, 22), 6);
        break;
    case kImgClearDB: { // a database drum with a cross
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(235, 200, 90));
        // The drum is drawn as the body rectangle, then the bottom ellipse, then the top ellipse
        // last so that its whole rim shows.
        QPainterPath body;
        body.addRect(QRectF(5.5, 8, 18, 16));
        p.drawPath(body);
        p.drawEllipse(QRectF(5.5, 20, 18, 8));
        p.drawEllipse(QRectF(5.5, 4, 18, 8));
        DrawCross(p, QPointF(23, 22), 6);
        break;
    }
    case kImgPrint:
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9.5, 3.5, 13, 10));
        p.setBrush(QColor(150, 155, 165));
        p.drawRoundedRect(QRectF(3.5, 12.5, 25, 11), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8.5, 19.5, 15, 9));
        p.setPen(QPen(QColor(120, 120, 120), 1));
        p.drawLine(QPointF(11, 23.5), QPointF(21, 23.5));
        p.drawLine(QPointF(11, 26.5), QPointF(19, 26.5));
        p.setBrush(QColor(60, 200, 60));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(24.5, 15.5), 1.5, 1.5);
        break;
    case kImgExcel:
        DrawSheet(p, QColor(30, 120, 60), QStringLiteral("X"));
        break;
    case kImgCalc:
        DrawSheet(p, QColor(20, 110, 170), QStringLiteral("C"));
        break;
    case kImgExit: // an open door with an arrow leaving it
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(150, 100, 60));
        p.drawRect(QRectF(4.5, 3.5, 14, 25));
        p.setBrush(QColor(200, 150, 100));
        p.drawPolygon(QPolygonF{{4.5, 3.5}, {12.5, 6.5}, {12.5, 30.5}, {4.5, 28.5}});
        DrawArrow(p, QPointF(15, 16), QPointF(26, 16), QColor(200, 40, 40));
        break;
    default:
        break;
    }
}

QPixmap Render(int size, const std::function<void(QPainter&)>& draw) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // At 16 pixels the scale is 0.5, so the grid point (8,24) lands on pixel (4,12); at 32 pixels
    // the grid maps one to one.
    p.scale(size / 32.0, size / 32.0);
    draw(p);
    return pm;
}

} // namespace

QIcon ActionIcon(int image) {
    QIcon icon;
    // Both sizes go into one icon so that Qt can use the closer one wherever the icon is shown.
    for (int size : {16, 32})
        icon.addPixmap(Render(size, [image](QPainter& p) { Paint(p, image); }));
    return icon;
}

QIcon DeviceTreeIcon(int image) {
    return QIcon(Render(16, [image](QPainter& p) {
        // The logger box is 20 units tall plus its 4-unit cable, ending at 27.5, inside the 32
        // grid.
        if (image == 1) {
            DrawLogger(p, QRectF(8.5, 3.5, 15, 20));
        } else {
            // a plain USB plug
            p.setPen(QPen(kInk, 1.5));
            p.setBrush(QColor(200, 200, 200));
            p.drawRect(QRectF(10.5, 4.5, 11, 14));
            p.drawLine(QPointF(16, 18.5), QPointF(16, 28));
            p.setBrush(kInk);
            p.drawRect(QRectF(12.5, 7.5, 2, 3));
            p.drawRect(QRectF(17.5, 7.5, 2, 3));
        }
    }));
}

} // namespace rof2
