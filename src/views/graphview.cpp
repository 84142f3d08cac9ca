/*
 * A chart view with its own zoom on the time axis. A left press inside the plot area starts a
 * full-height rubber band, and moving the mouse stretches it only across the plot's width.
 * Releasing after a drag of 4 pixels or more zooms the chart between the two times found by
 * TimeAt. A right-button release, a double click or Escape resets the zoom. Pointer moves without
 * a drag and tool-tip events show the hint of the nearest point. Positions go from view to scene
 * to chart coordinates through ChartPos.
 */
#include "views/graphview.h"

#include "views/hinttext.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>

namespace rof2 {

GraphView::GraphView(GraphChart* chart, QWidget* parent)
    : QChartView(chart, parent), chart_(chart),
      band_(new QRubberBand(QRubberBand::Rectangle, this)) {
    setObjectName(QStringLiteral("Chart1"));
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::NoRubberBand); // the zoom keeps the axes' offsets: done here
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
}

QPointF GraphView::ChartPos(const QPoint& viewPos) const {
    return chart_->mapFromScene(mapToScene(viewPos));
}

// Maps the x position linearly onto the bottom axis range. For a plot area starting at 50 and 400
// wide, an axis of 0 to 3,600,000 ms and a pointer at x=150, the result is 0 + 100/400 × 3,600,000
// = 900,000 ms. A point outside the area is clamped to the area's edges, and an area of zero width
// gives the axis minimum.
double GraphView::TimeAt(const QPoint& viewPos) const {
    const QRectF area = chart_->plotArea();
    const double x0 = double(chart_->BottomAxis->min().toMSecsSinceEpoch());
    const double x1 = double(chart_->BottomAxis->max().toMSecsSinceEpoch());
    const double x = std::clamp(ChartPos(viewPos).x(), area.left(), area.right());
    return area.width() > 0 ? x0 + (x - area.left()) / area.width() * (x1 - x0) : x0;
}

void GraphView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && chart_->HasPoints() &&
        chart_->plotArea().contains(ChartPos(e->position().toPoint()))) {
        pressAt_ = e->position().toPoint();
        dragging_ = true;
        const QRectF area = chart_->plotArea();
        const QPoint top = mapFromScene(chart_->mapToScene(area.topLeft()));
        // The band starts 1 pixel wide at the press point and covers the plot's full height.
        band_->setGeometry(QRect(pressAt_.x(), top.y(), 1, int(area.height())));
        band_->show();
        e->accept();
        return;
    }
    QChartView::mousePressEvent(e);
}

void GraphView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (dragging_) {
        // The whole height of the plot: only the time range is chosen.
        const QRectF area = chart_->plotArea();
        const QPoint tl = mapFromScene(chart_->mapToScene(area.topLeft()));
        const QPoint br = mapFromScene(chart_->mapToScene(area.bottomRight()));
        const int x = std::clamp(pos.x(), tl.x(), br.x());
        band_->setGeometry(QRect(QPoint(std::min(x, pressAt_.x()), tl.y()),
                                 QPoint(std::max(x, pressAt_.x()), br.y())));
        e->accept();
        return;
    }
    ShowPointHint(pos);
    QChartView::mouseMoveEvent(e);
}

void GraphView::mouseReleaseEvent(QMouseEvent* e) {
    if (dragging_ && e->button() == Qt::LeftButton) {
        dragging_ = false;
        band_->hide();
        // A click without a drag is no zoom.
        if (std::abs(e->position().toPoint().x() - pressAt_.x()) >= 4)
            chart_->ZoomTo(TimeAt(pressAt_), TimeAt(e->position().toPoint()));
        e->accept();
        return;
    }
    // Only the release is handled here; the right-button press still goes to QChartView.
    if (e->button() == Qt::RightButton) {
        chart_->ResetZoom();
        e->accept();
        return;
    }
    QChartView::mouseReleaseEvent(e);
}

void GraphView::mouseDoubleClickEvent(QMouseEvent* e) {
    chart_->ResetZoom();
    e->accept();
}

void GraphView::keyPressEvent(QKeyEvent* e) {
    // Escape is taken only when there is a zoom or a drag to undo; otherwise it passes on to
    // QChartView.
    if (e->key() == Qt::Key_Escape && (chart_->Zoomed() || dragging_)) {
        dragging_ = false;
        band_->hide();
        chart_->ResetZoom();
        e->accept();
        return;
    }
    QChartView::keyPressEvent(e);
}

void GraphView::leaveEvent(QEvent* e) {
    // With the hint text cleared, a later move over no point does not hide some other tool tip.
    hint_.clear();
    QChartView::leaveEvent(e);
}

bool GraphView::viewportEvent(QEvent* e) {
    // The scene would answer the pointer's resting with the tool tip of an item under it,
    // and with none, hide the point's hint: the point's hint is the answer here.
    if (e->type() == QEvent::ToolTip) {
        ShowPointHint(static_cast<QHelpEvent*>(e)->pos());
        return true;
    }
    return QChartView::viewportEvent(e);
}

void GraphView::ShowPointHint(const QPoint& viewPos) {
    const std::optional<GraphPoint> p = chart_->PointAt(ChartPos(viewPos), kPickRadius);
    if (!p) {
        // The tool tip is hidden only when this view's own hint was showing.
        if (!hint_.isEmpty())
            QToolTip::hideText();
        hint_.clear();
        return;
    }
    hint_ = GraphChart::PointText(*p, Format());
    const QPoint at = mapFromScene(chart_->mapToScene(chart_->PositionOf(*p)));
    // The area handed over is a square of side 2·kPickRadius centred on the point itself, not on
    // the pointer.
    ShowHint(mapToGlobal(viewPos), hint_, this,
             QRect(at - QPoint(kPickRadius, kPickRadius), QSize(2 * kPickRadius, 2 * kPickRadius)));
}

} // namespace rof2
