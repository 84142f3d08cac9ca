#pragma once
// The temperature graph of one suspension as a chart: a line per level over date and time,
// the permitted temperature as a horizontal line, the time under the line in "hh:mm" turned
// upright and the date above it, the temperatures on the left. A graphics item, so the window
// shows it in a chart view and the command-line tool paints it into a picture.
#include "output/graphseries.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>

#include <optional>
#include <utility>
#include <vector>

namespace rof2 {

// A point of a line, as the user picks it with the mouse.
struct GraphPoint {
    int level = 1;
    double x = 0; // milliseconds since the epoch
    double t = 0;
};

class GraphChart : public QChart {
    Q_OBJECT
public:
    // Empty space between the ends of an axis and the first and last point, in pixels.
    static constexpr int kAxisOffset = 5;
    // The smallest text of the legend.
    static constexpr int kMinLegendPixels = 9;
    static inline const QString kSetpointName = QStringLiteral("Допустимая t, °С");

    explicit GraphChart(QGraphicsItem* parent = nullptr);

    // Replaces the lines of the last plot. The legend names the levels when `named` is set
    // (all levels drawn); the view returns to the whole time range.
    void SetLines(std::vector<GraphLine> lines, bool named);
    const std::vector<GraphLine>& Lines() const { return lines_; }
    bool HasPoints() const { return !lines_.empty(); }
    // False when the legend's names did not all fit the chart's height (the last are cut).
    bool LegendFits() const { return legendFits_; }
    QLineSeries* Series(int i) const { return series_[static_cast<size_t>(i)]; }

    // The permitted temperature, drawn across the whole time range.
    void SetSetpoint(int t);
    int Setpoint() const { return setpoint_; }

    // The time range of all points, and the one on screen (both without the offsets).
    std::pair<double, double> FullRange() const { return full_; }
    std::pair<double, double> ShownRange() const { return shown_; }
    // Shows [from, to] only; a range narrower than a minute is widened to one.
    void ZoomTo(double from, double to);
    void ResetZoom();
    bool Zoomed() const { return shown_ != full_; }

    // The point nearest to `pos` (in the chart's coordinates) no farther than `radius`
    // pixels away, among the points on screen.
    std::optional<GraphPoint> PointAt(const QPointF& pos, qreal radius) const;
    // Where a point is drawn, in the chart's coordinates.
    QPointF PositionOf(const GraphPoint& p) const;
    // The hint of a point: its date and time, level and temperature.
    static QString PointText(const GraphPoint& p, const ViewFormat& format);

    // Ranges and label steps for the current size; runs by itself when the plot area changes.
    void Relayout();

    QDateTimeAxis* BottomAxis;
    QDateTimeAxis* TopAxis;
    QValueAxis* LeftAxis;
    QLineSeries* SetpointLine;

private:
    void UpdateSetpointLine();
    void FitLegend();
    std::pair<double, double> ShownTemperatures() const;

    std::vector<GraphLine> lines_;
    std::vector<QLineSeries*> series_;
    std::pair<double, double> full_{0, 0};
    std::pair<double, double> shown_{0, 0};
    std::pair<double, double> temperatures_{0, 0}; // lowest and highest of all points
    int setpoint_ = 35;
    bool relayingOut_ = false;
    bool legendFits_ = true;
    QFont legendFont_; // the theme's, before fitting
};

} // namespace rof2
