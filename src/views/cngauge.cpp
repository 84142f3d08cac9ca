/*
 * A painted progress bar whose setters each store one value and call update, so several changes
 * cost one repaint. paintEvent maps the progress between minimum and maximum to a clamped fraction
 * and fills that share of the width, solid or as a left-to-right gradient, optionally framed and
 * with a percentage text. resizeEvent only emits Resized, so an owner can fit the range to the new
 * width.
 */
#include "views/cngauge.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace rof2 {

TCnGauge::TCnGauge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TCnGauge::SetMinValue(int v) {
    min_ = v;
    update();
}

void TCnGauge::SetMaxValue(int v) {
    max_ = v;
    update();
}

void TCnGauge::SetProgress(int v) {
    progress_ = v;
    update();
}

void TCnGauge::SetFill(const QColor& from, const QColor& to) {
    from_ = from;
    to_ = to;
    update();
}

void TCnGauge::SetShowText(bool on) {
    showText_ = on;
    update();
}

void TCnGauge::SetFramed(bool on) {
    framed_ = on;
    update();
}

void TCnGauge::resizeEvent(QResizeEvent*) {
    emit Resized();
}

void TCnGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, palette().window());
    if (framed_) {
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    const int span = max_ - min_;
    // A span of zero or less gives 0, so a gauge whose maximum is not above its minimum draws
    // empty; for example min 0, max 60 and progress 15 give 0.25.
    double part = span > 0 ? double(progress_ - min_) / span : 0.0;
    part = std::clamp(part, 0.0, 1.0);
    // Rounded to the nearest pixel: 0.25 of a 78-pixel width is 19.5, plus 0.5 gives 20.
    const int w = static_cast<int>(r.width() * part + 0.5);
    if (w > 0) {
        const QRect bar(r.left(), r.top(), w, r.height());
        if (to_.isValid()) {
            // The gradient spans the whole gauge, so the colour tells how far it went.
            QLinearGradient g(r.topLeft(), r.topRight());
            g.setColorAt(0, from_);
            g.setColorAt(1, to_);
            p.fillRect(bar, g);
        } else {
            p.fillRect(bar, from_);
        }
    }
    if (showText_) {
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        // The percentage is truncated rather than rounded, so 0.999 shows 99%.
        p.drawText(r, Qt::AlignCenter, QStringLiteral("%1%").arg(static_cast<int>(part * 100)));
    }
}

} // namespace rof2
