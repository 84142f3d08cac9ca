#include "output/graphchart.h"

#include "models/recordsview.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLegendMarker>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace rof2 {
namespace {

constexpr double kMinute = 60'000;
constexpr double kHour = 60 * kMinute;

QDateTime AtMsecs(double ms) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(ms)));
}

// 1, 2 or 5 times a power of ten, at least `step`.
double NiceStep(double step) {
    if (!(step > 0))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(step)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= step * (1 - 1e-9))
            return m * power;
    return 10 * power;
}

// Value range [lo, hi] stretched so that it takes `pixels` less the offsets at both ends.
std::pair<double, double> WithOffsets(double lo, double hi, double pixels) {
    const double usable = std::max(pixels - 2 * GraphChart::kAxisOffset, 1.0);
    const double d = GraphChart::kAxisOffset * (hi - lo) / usable;
    return {lo - d, hi + d};
}

// Colours told apart on white and from the setpoint's red; the levels past the twelfth
// take them darker and dashed, so that the legend's line tells every level apart.
QPen LevelPen(int level) {
    static const QColor kColours[] = {
        QColor(31, 119, 180), QColor(255, 127, 14), QColor(44, 160, 44),   QColor(148, 103, 189),
        QColor(140, 86, 75),  QColor(23, 190, 207), QColor(227, 119, 194), QColor(90, 90, 90),
        QColor(188, 189, 34), QColor(0, 0, 128),    QColor(0, 100, 0),     QColor(128, 0, 128)};
    constexpr int n = int(std::size(kColours));
    const QColor base = kColours[(level - 1) % n];
    QPen pen(level > n ? base.darker(150) : base);
    pen.setWidthF(1.5);
    if (level > n)
        pen.setStyle(Qt::DashLine);
    return pen;
}

// Fewer points than this along a line get markers: a lone reading must still show.
constexpr qsizetype kMarkedPoints = 60;

} // namespace

GraphChart::GraphChart(QGraphicsItem* parent) : QChart(parent) {
    // Nothing behind the plot but the chart's own background; no title.
    setPlotAreaBackgroundVisible(false);
    setBackgroundRoundness(0);
    setMargins(QMargins(4, 4, 4, 4));
    legend()->setVisible(false);
    legend()->setAlignment(Qt::AlignRight);
    legend()->setMarkerShape(QLegend::MarkerShapeFromSeries); // a stroke of the line's pen
    legendFont_ = legend()->font();

    BottomAxis = new QDateTimeAxis(this);
    BottomAxis->setFormat(QStringLiteral("hh:mm"));
    BottomAxis->setLabelsAngle(-90);
    BottomAxis->setTruncateLabels(false);
    TopAxis = new QDateTimeAxis(this);
    TopAxis->setFormat(QStringLiteral("dd.MM.yyyy"));
    TopAxis->setGridLineVisible(false);
    TopAxis->setTruncateLabels(false);
    LeftAxis = new QValueAxis(this);
    LeftAxis->setTickType(QValueAxis::TicksDynamic);
    LeftAxis->setTickAnchor(0);
    LeftAxis->setTruncateLabels(false);
    addAxis(BottomAxis, Qt::AlignBottom);
    addAxis(TopAxis, Qt::AlignTop);
    addAxis(LeftAxis, Qt::AlignLeft);

    SetpointLine = new QLineSeries(this);
    SetpointLine->setName(kSetpointName);
    QPen pen(QColor(200, 0, 0));
    pen.setStyle(Qt::DashLine);
    pen.setWidthF(1.5);
    SetpointLine->setPen(pen);
    addSeries(SetpointLine);
    SetpointLine->attachAxis(BottomAxis);
    SetpointLine->attachAxis(LeftAxis);

    connect(this, &QChart::plotAreaChanged, this, [this] { Relayout(); });
    Relayout();
}

void GraphChart::SetLines(std::vector<GraphLine> lines, bool named) {
    for (QLineSeries* s : series_) {
        removeSeries(s);
        delete s;
    }
    series_.clear();
    lines_ = std::move(lines);

    double lo = 0, hi = 0, tLo = 0, tHi = 0;
    bool any = false;
    for (const GraphLine& line : lines_) {
        for (const QPointF& p : line.points) {
            if (!any) {
                lo = hi = p.x();
                tLo = tHi = p.y();
                any = true;
                continue;
            }
            lo = std::min(lo, p.x());
            hi = std::max(hi, p.x());
            tLo = std::min(tLo, p.y());
            tHi = std::max(tHi, p.y());
        }
    }
    if (!any) {
        lo = 0;
        hi = kHour;
    }
    // A single moment still gets a readable stretch of time around it.
    if (hi - lo < kMinute) {
        const double mid = (lo + hi) / 2;
        lo = mid - 30 * kMinute;
        hi = mid + 30 * kMinute;
    }
    full_ = shown_ = {lo, hi};
    temperatures_ = {tLo, tHi};
    legend()->setVisible(named);
    UpdateSetpointLine();
    // The axes first, the points last: every change of an axis or a series places all of
    // a series' points again, which for 20,000 of them is worth doing once.
    Relayout();
    for (const GraphLine& line : lines_) {
        auto* s = new QLineSeries(this);
        s->setName(QStringLiteral("уровень %1").arg(line.level));
        s->setPen(LevelPen(line.level));
        s->setColor(s->pen().color());
        s->setPointsVisible(line.points.size() < kMarkedPoints);
        s->setMarkerSize(5);
        addSeries(s);
        s->attachAxis(BottomAxis);
        s->attachAxis(LeftAxis);
        s->replace(line.points);
        series_.push_back(s);
    }
    Relayout(); // the legend's names take their place
}

void GraphChart::SetSetpoint(int t) {
    setpoint_ = t;
    UpdateSetpointLine();
    Relayout();
}

void GraphChart::UpdateSetpointLine() {
    // Well beyond both ends, so that it runs across the plot at every zoom.
    const double span = full_.second - full_.first;
    SetpointLine->replace(QList<QPointF>{{full_.first - span, double(setpoint_)},
                                         {full_.second + span, double(setpoint_)}});
}

void GraphChart::ZoomTo(double from, double to) {
    if (from > to)
        std::swap(from, to);
    if (to - from < kMinute) {
        const double mid = (from + to) / 2;
        from = mid - kMinute / 2;
        to = mid + kMinute / 2;
    }
    shown_ = {from, to};
    Relayout();
}

void GraphChart::ResetZoom() {
    shown_ = full_;
    Relayout();
}

void GraphChart::Relayout() {
    if (relayingOut_)
        return;
    relayingOut_ = true;
    const QRectF area = plotArea();
    const double width = std::max(area.width(), 40.0);
    const double height = std::max(area.height(), 40.0);

    // Time: the bottom and the top axis over the same range.
    const auto [from, to] = WithOffsets(shown_.first, shown_.second, width);
    const QDateTime min = AtMsecs(from), max = AtMsecs(to);
    if (BottomAxis->min() != min || BottomAxis->max() != max) {
        BottomAxis->setRange(min, max);
        TopAxis->setRange(min, max);
    }
    // As many labels as fit side by side, a minute apart at least below, an hour above.
    const QFontMetricsF bottomFont(BottomAxis->labelsFont());
    const QFontMetricsF topFont(TopAxis->labelsFont());
    const double span = to - from;
    const int bottomTicks =
        static_cast<int>(std::min(width / (bottomFont.height() * 2.2), span / kMinute)) + 1;
    const int topTicks =
        static_cast<int>(
            std::min(width / (topFont.horizontalAdvance(QStringLiteral("00.00.0000")) * 1.6),
                     span / kHour)) +
        1;
    BottomAxis->setTickCount(std::max(bottomTicks, 2));
    TopAxis->setTickCount(std::max(topTicks, 2));

    // Temperatures: every point, and the setpoint when it lies near them; one far away
    // would squeeze the lines flat.
    auto [lo, hi] = Zoomed() ? ShownTemperatures() : temperatures_;
    const double reach = std::max(hi - lo, 2.0);
    if (!HasPoints()) {
        lo = hi = setpoint_;
    } else if (setpoint_ >= lo - reach && setpoint_ <= hi + reach) {
        lo = std::min(lo, double(setpoint_));
        hi = std::max(hi, double(setpoint_));
    }
    if (hi - lo < 1) {
        lo -= 0.5;
        hi += 0.5;
    }
    const auto [bottom, top] = WithOffsets(lo, hi, height);
    if (LeftAxis->min() != bottom || LeftAxis->max() != top)
        LeftAxis->setRange(bottom, top);
    FitLegend();
    // The setpoint is named in the legend beside the levels, while its line is in sight.
    const bool setpointShown = setpoint_ >= bottom && setpoint_ <= top;
    for (QLegendMarker* m : legend()->markers(SetpointLine))
        m->setVisible(setpointShown);
    const QFontMetricsF leftFont(LeftAxis->labelsFont());
    const double step = NiceStep((hi - lo) / std::max(height / (leftFont.height() * 2), 1.0));
    LeftAxis->setTickInterval(step);
    LeftAxis->setLabelFormat(step >= 1     ? QStringLiteral("%.0f")
                             : step >= 0.1 ? QStringLiteral("%.1f")
                                           : QStringLiteral("%.2f"));
    relayingOut_ = false;
}

std::pair<double, double> GraphChart::ShownTemperatures() const {
    // Zoomed in, the temperatures of the time on screen fill the height.
    bool any = false;
    double lo = 0, hi = 0;
    for (const GraphLine& line : lines_) {
        auto it = std::lower_bound(line.points.begin(), line.points.end(), shown_.first,
                                   [](const QPointF& p, double v) { return p.x() < v; });
        for (; it != line.points.end() && it->x() <= shown_.second; ++it) {
            lo = any ? std::min(lo, it->y()) : it->y();
            hi = any ? std::max(hi, it->y()) : it->y();
            any = true;
        }
    }
    return any ? std::make_pair(lo, hi) : temperatures_;
}

void GraphChart::FitLegend() {
    // Up to 24 levels and the setpoint one under another: the names get smaller until
    // all of them fit the chart's height, down to a size still read without effort.
    legendFits_ = true;
    if (!legend()->isVisible())
        return;
    int entries = 0;
    for (QLegendMarker* m : legend()->markers())
        entries += m->isVisible() ? 1 : 0;
    const double height = size().height() - margins().top() - margins().bottom();
    // A name takes its text's height and about nine pixels around it.
    auto needed = [entries](const QFont& f) { return entries * (QFontMetricsF(f).height() + 9); };
    QFont f = legendFont_;
    for (int px = QFontInfo(f).pixelSize(); px > kMinLegendPixels && needed(f) > height;)
        f.setPixelSize(--px);
    legendFits_ = needed(f) <= height;
    if (legend()->font() != f)
        legend()->setFont(f);
}

QPointF GraphChart::PositionOf(const GraphPoint& p) const {
    const QRectF area = plotArea();
    const double x0 = static_cast<double>(BottomAxis->min().toMSecsSinceEpoch());
    const double x1 = static_cast<double>(BottomAxis->max().toMSecsSinceEpoch());
    const double y0 = LeftAxis->min(), y1 = LeftAxis->max();
    if (x1 <= x0 || y1 <= y0)
        return area.center();
    return {area.left() + (p.x - x0) / (x1 - x0) * area.width(),
            area.bottom() - (p.t - y0) / (y1 - y0) * area.height()};
}

std::optional<GraphPoint> GraphChart::PointAt(const QPointF& pos, qreal radius) const {
    const QRectF area = plotArea();
    if (!area.adjusted(-radius, -radius, radius, radius).contains(pos) || area.width() <= 0)
        return std::nullopt;
    const double x0 = static_cast<double>(BottomAxis->min().toMSecsSinceEpoch());
    const double x1 = static_cast<double>(BottomAxis->max().toMSecsSinceEpoch());
    const double perPixel = (x1 - x0) / area.width();
    const double x = x0 + (pos.x() - area.left()) * perPixel;
    std::optional<GraphPoint> best;
    double bestDistance = radius;
    for (const GraphLine& line : lines_) {
        auto it = std::lower_bound(line.points.begin(), line.points.end(), x - radius * perPixel,
                                   [](const QPointF& p, double v) { return p.x() < v; });
        for (; it != line.points.end() && it->x() <= x + radius * perPixel; ++it) {
            if (it->x() < x0 || it->x() > x1)
                continue; // off screen while zoomed in
            const GraphPoint candidate{line.level, it->x(), it->y()};
            const double d = QLineF(pos, PositionOf(candidate)).length();
            if (d <= bestDistance) {
                bestDistance = d;
                best = candidate;
            }
        }
    }
    return best;
}

QString GraphChart::PointText(const GraphPoint& p, const ViewFormat& format) {
    const QDateTime at = AtMsecs(p.x);
    return DateTimeText(at.date(), at.time().msecsSinceStartOfDay() / 1000) +
           QStringLiteral("\nуровень %1\nt = %2 °С").arg(p.level).arg(TDevText(p.t, format));
}

} // namespace rof2
