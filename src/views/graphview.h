#pragma once
// The chart view of the Graph tab (Chart1): shows a GraphChart, names the point under the
// mouse (time, level, temperature) in a hint, zooms into the time range dragged with the
// left button and goes back to the whole range on a right click, a double click or Esc.
#include "output/graphchart.h"

#include <QChartView>
#include <QRubberBand>

#include <functional>

namespace rof2 {

class GraphView : public QChartView {
    Q_OBJECT
public:
    // How near the pointer must come to a point to name it, in pixels.
    static constexpr int kPickRadius = 8;

    explicit GraphView(GraphChart* chart, QWidget* parent = nullptr);
    GraphChart* Chart() const { return chart_; }
    // The decimals and separator of the temperature in the hint.
    std::function<ViewFormat()> Format = [] { return ViewFormat(); };
    // The text of the last hint shown (empty when the pointer is over no point).
    const QString& HintShown() const { return hint_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    QPointF ChartPos(const QPoint& viewPos) const;
    double TimeAt(const QPoint& viewPos) const;
    void ShowPointHint(const QPoint& viewPos);

    GraphChart* chart_;
    QRubberBand* band_;
    QPoint pressAt_;
    bool dragging_ = false;
    QString hint_;
};

} // namespace rof2
