// The temperature graph: the lines taken from the records (a point per record with a value at
// the level, none for an empty one), the axes and their offsets, the setpoint line, the
// point under the mouse, the zoom, and the picture written without a window.
#include "database/rof2store.h"
#include "device/qdevicetime.h"
#include "output/graphchart.h"
#include "output/graphpicture.h"
#include "output/graphseries.h"
#include "settings/settings.h"

#include <QFontInfo>
#include <QGraphicsItem>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <optional>
#include <vector>

using namespace rof2;

namespace {

using Levels = std::vector<std::optional<double>>;

// Builds a row for one record. The day comes from the local date as a Julian day number and the
// seconds from the time since midnight. sensCnt is the number of levels given, and each nullopt
// level stays kNoValue.
RecordRow Row(const QDateTime& at, int podvN, const Levels& levels) {
    RecordRow r;
    r.day = static_cast<int32_t>(at.date().toJulianDay());
    r.seconds = at.time().msecsSinceStartOfDay() / 1000;
    r.podvN = static_cast<int16_t>(podvN);
    r.sensCnt = static_cast<int16_t>(levels.size());
    r.t.fill(kNoValue);
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i])
            r.t[i] = *levels[i];
    return r;
}

// 1 May 2024 at 08:00, the time from which the tests lay out their records.
const QDateTime kMorning(QDate(2024, 5, 1), QTime(8, 0));

// Every row of `set` shown, in its order.
std::vector<int> All(const RecordSet& set) {
    // Indices 0 to Size()-1, standing for a filter that hides nothing.
    std::vector<int> v(static_cast<size_t>(set.Size()));
    for (int i = 0; i < set.Size(); ++i)
        v[static_cast<size_t>(i)] = i;
    return v;
}

// What a line must hold: a point per shown record with a value at the level, in order.
QList<QPointF> Expected(const RecordSet& set, const std::vector<int>& shown, int level) {
    QList<QPointF> points;
    for (int i : shown) {
        const RecordRow& r = set.Row(i);
        // Levels are numbered from 1, so level 1 reads t[0].
        const double t = r.t[static_cast<size_t>(level - 1)];
        if (HasValue(t))
            points.append(
                {static_cast<double>(
                     QDateTime(r.Date(), QTime(0, 0).addSecs(r.seconds)).toMSecsSinceEpoch()),
                 t});
    }
    return points;
}

// Pixels of a level's line: coloured, and not the red of the setpoint line.
int LinePixels(const QImage& img, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Saturation above 100 drops white, grey and black. Hue between 20 and 340 drops the
            // reds near 0/360, so the setpoint line is not counted.
            if (c.hsvSaturation() > 100 && c.hsvHue() > 20 && c.hsvHue() < 340)
                ++n;
        }
    return n;
}

// The lowest edge of what an item and its children draw, in scene coordinates.
qreal LowestEdge(const QGraphicsItem* item) {
    // A hidden item contributes 0. Hidden children are skipped together with their whole subtrees.
    qreal lowest = item->isVisible() ? item->sceneBoundingRect().bottom() : 0;
    for (const QGraphicsItem* child : item->childItems())
        if (child->isVisible())
            lowest = std::max(lowest, LowestEdge(child));
    return lowest;
}

} // namespace

class TstGraph : public QObject {
    Q_OBJECT
private slots:
    void linesFromRecords_data();
    void linesFromRecords();
    void timeAcrossClockChange();
    void levelSelectorTexts();
    void axesAndOffsets();
    void labelStepsNeverBelowTheirUnit_data();
    void labelStepsNeverBelowTheirUnit();
    void setpointLine();
    void pointUnderMouse();
    void legendOfAllLevels_data();
    void legendOfAllLevels();
    void zoomAndBack();
    void picture_data();
    void picture();
    void pictureSizeText_data();
    void pictureSizeText();
};

// --- The lines ---

void TstGraph::linesFromRecords_data() {
    // Records are one minute apart, all on suspension 5, and each Levels entry gives the value of
    // each sensor.
    QTest::addColumn<QList<Levels>>("records"); // one a minute from the morning
    QTest::addColumn<std::vector<int>>("shown");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("levelCount");
    QTest::addColumn<QList<int>>("lineLevels"); // the lines that come out

    // The fifth record is empty at every level. Level 1 has values only in records 0, 2 and 3.
    const QList<Levels> mixed = {{10.5, 11.0, 12.0},
                                 {std::nullopt, 11.5, 12.5},
                                 {9.0, std::nullopt, 13.0},
                                 {8.5, 12.0, std::nullopt},
                                 {std::nullopt, std::nullopt, std::nullopt}};
    QTest::newRow("level 1, empty first sensors skipped")
        << mixed << std::vector<int>{0, 1, 2, 3, 4} << 1 << 3 << QList<int>{1};
    QTest::newRow("level 2") << mixed << std::vector<int>{0, 1, 2, 3, 4} << 2 << 3 << QList<int>{2};
    QTest::newRow("all levels, one line each")
        << mixed << std::vector<int>{0, 1, 2, 3, 4} << kAllLevels << 3 << QList<int>{1, 2, 3};
    // Only records 1 and 3 are shown. Every level still has a value in at least one of them, so
    // all three lines appear.
    QTest::newRow("only the shown records")
        << mixed << std::vector<int>{1, 3} << kAllLevels << 3 << QList<int>{1, 2, 3};
    // With no record shown, no line comes out at all, not even an empty one.
    QTest::newRow("filter leaving no records")
        << mixed << std::vector<int>{} << 1 << 3 << QList<int>{};
    const QList<Levels> noFirst = {{std::nullopt, 5.0}, {std::nullopt, 6.0}, {std::nullopt, 7.0}};
    // Level 1 never has a value, so asking for it gives no line.
    QTest::newRow("all first sensors empty")
        << noFirst << std::vector<int>{0, 1, 2} << 1 << 2 << QList<int>{};
    QTest::newRow("all levels, empty level left out")
        << noFirst << std::vector<int>{0, 1, 2} << kAllLevels << 2 << QList<int>{2};
    // The records carry three levels, but a level count of 2 stops the lines at level 2.
    QTest::newRow("all levels stop at the sensor count")
        << mixed << std::vector<int>{0, 1, 2, 3, 4} << kAllLevels << 2 << QList<int>{1, 2};
    // Level 7 is within the count of 24, but the records only have three sensors, so there is
    // nothing to draw.
    QTest::newRow("a level above the records' sensors")
        << mixed << std::vector<int>{0, 1, 2, 3, 4} << 7 << 24 << QList<int>{};
}

void TstGraph::linesFromRecords() {
    QFETCH(QList<Levels>, records);
    QFETCH(std::vector<int>, shown);
    QFETCH(int, level);
    QFETCH(int, levelCount);
    QFETCH(QList<int>, lineLevels);

    RecordSet set;
    // Record i is i minutes after kMorning.
    for (int i = 0; i < records.size(); ++i)
        set.Append(Row(kMorning.addSecs(60 * i), 5, records[i]));
    const std::vector<GraphLine> lines = BuildGraphLines(set, shown, level, levelCount);
    QList<int> got;
    for (const GraphLine& l : lines)
        got << l.level;
    QCOMPARE(got, lineLevels);
    // The points of each line must match, point for point, what Expected builds for that line's
    // level from the same shown records.
    for (const GraphLine& l : lines)
        QCOMPARE(l.points, Expected(set, shown, l.level));

    // The chart's series hold the same points, one series per line.
    GraphChart chart;
    // The second argument is true only for the all-levels view, and the legend must be visible
    // exactly then.
    chart.SetLines(lines, level == kAllLevels);
    // HasPoints is false when no line came out.
    QCOMPARE(chart.HasPoints(), !lineLevels.isEmpty());
    for (size_t i = 0; i < lines.size(); ++i) {
        QCOMPARE(chart.Series(int(i))->points(), lines[i].points);
        // Each series must carry its line's level number in its name.
        QCOMPARE(chart.Series(int(i))->name(), QStringLiteral("уровень %1").arg(lines[i].level));
    }
    QCOMPARE(chart.legend()->isVisible(), level == kAllLevels);
}

void TstGraph::timeAcrossClockChange() {
    // The night the clocks go forward: 01:30 and 03:30 are one hour apart, not two, and a
    // plain day keeps its record a day later on the same clock.
    const QByteArray oldTz = qgetenv("TZ");
    // tzset makes the C library read the changed TZ, so local times are converted with Berlin's
    // clock change.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    RecordSet set;
    set.Append(Row(QDateTime(QDate(2026, 3, 29), QTime(1, 30)), 1, {1.0}));
    set.Append(Row(QDateTime(QDate(2026, 3, 29), QTime(3, 30)), 1, {2.0}));
    set.Append(Row(QDateTime(QDate(2026, 3, 30), QTime(3, 30)), 1, {3.0}));
    const std::vector<GraphLine> lines = BuildGraphLines(set, All(set), 1, 1);
    // TZ is restored before any check. A failing QCOMPARE returns from the test, and the tests
    // that run after it would otherwise run in Berlin time.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
    QCOMPARE(lines.size(), size_t(1));
    const QList<QPointF>& p = lines[0].points;
    // 01:30 and 03:30 are one real hour apart across the change: 3 600 000 ms.
    QCOMPARE(p[1].x() - p[0].x(), 3600.0 * 1000);
    // A full day at the same clock time, 86 400 000 ms, because both records are after the change.
    QCOMPARE(p[2].x() - p[1].x(), 24 * 3600.0 * 1000);
}

void TstGraph::levelSelectorTexts() {
    SuspensionIndex suspensions;
    suspensions.Set(7, 12, {});
    // A registered suspension gives its own level count, 12 here.
    QCOMPARE(GraphLevelCount(suspensions, 7), 12);
    QCOMPARE(GraphLevelCount(suspensions, 8), kMaxLevels); // not registered: every level
    QCOMPARE(GraphLevelText(3), QStringLiteral("3"));
    QCOMPARE(GraphLevelText(kAllLevels), QStringLiteral("все уровни"));
}

// --- The chart ---

void TstGraph::axesAndOffsets() {
    RecordSet set;
    for (int i = 0; i < 48; ++i) // a day, every half hour, 5 to 15 degrees
        set.Append(Row(kMorning.addSecs(1800 * i), 1, {5.0 + (i % 11)}));
    GraphChart chart;
    // The setpoint of 12 lies inside the readings, so the left axis is bounded by 5 and 15, as the
    // offsets checked below assume.
    chart.SetSetpoint(12);
    chart.SetLines(BuildGraphLines(set, All(set), 1, 1), false);
    // PositionOf and plotArea are read after rendering at 900×500.
    RenderGraph(chart, QSize(900, 500));

    QCOMPARE(chart.BottomAxis->format(), QStringLiteral("hh:mm"));
    QCOMPARE(std::abs(chart.BottomAxis->labelsAngle()), 90);
    QCOMPARE(chart.TopAxis->format(), QStringLiteral("dd.MM.yyyy"));
    QVERIFY(!chart.TopAxis->isGridLineVisible());
    // The date axis above spans exactly the same time as the time axis below.
    QCOMPARE(chart.TopAxis->min(), chart.BottomAxis->min());
    QCOMPARE(chart.TopAxis->max(), chart.BottomAxis->max());
    QCOMPARE(chart.BottomAxis->alignment(), Qt::AlignBottom);
    QCOMPARE(chart.TopAxis->alignment(), Qt::AlignTop);
    QVERIFY(!chart.legend()->isVisible());

    // Five pixels between each end of an axis and the outermost points.
    const QRectF area = chart.plotArea();
    const QList<QPointF>& pts = chart.Lines()[0].points;
    const QPointF first = chart.PositionOf({1, pts.first().x(), pts.first().y()});
    const QPointF last = chart.PositionOf({1, pts.last().x(), pts.last().y()});
    // The first and last records sit kAxisOffset pixels inside the left and right edges of the
    // plot area.
    QCOMPARE(qRound(first.x() - area.left()), GraphChart::kAxisOffset);
    QCOMPARE(qRound(area.right() - last.x()), GraphChart::kAxisOffset);
    const QPointF coldest = chart.PositionOf({1, pts.first().x(), 5.0});
    const QPointF warmest = chart.PositionOf({1, pts.first().x(), 15.0});
    // The coldest and warmest readings, 5 and 15 degrees, sit kAxisOffset pixels inside the bottom
    // and top edges.
    QCOMPARE(qRound(area.bottom() - coldest.y()), GraphChart::kAxisOffset);
    QCOMPARE(qRound(warmest.y() - area.top()), GraphChart::kAxisOffset);
}

void TstGraph::labelStepsNeverBelowTheirUnit_data() {
    // The rows cover 3 minutes, 120 minutes, 1440 minutes (a day) and 43 200 minutes (30 days).
    QTest::addColumn<int>("minutes"); // the time the records span
    QTest::newRow("three minutes") << 3;
    QTest::newRow("two hours") << 120;
    QTest::newRow("a day") << 1440;
    QTest::newRow("a month") << 30 * 1440;
}

void TstGraph::labelStepsNeverBelowTheirUnit() {
    QFETCH(int, minutes);
    RecordSet set;
    set.Append(Row(kMorning, 1, {1.0}));
    set.Append(Row(kMorning.addSecs(60 * minutes), 1, {2.0}));
    GraphChart chart;
    chart.SetLines(BuildGraphLines(set, All(set), 1, 1), false);
    RenderGraph(chart, QSize(1200, 600));
    // Measured on the axis as drawn, so it includes the margins beyond the records.
    const double span = double(chart.BottomAxis->min().msecsTo(chart.BottomAxis->max()));
    QVERIFY(chart.BottomAxis->tickCount() >= 2);
    QVERIFY(chart.TopAxis->tickCount() >= 2);
    // The step between ticks must be at least one minute, unless the axis shows only its two end
    // ticks. For example, a span of 180 000 ms with four ticks gives 60 000 ms steps and passes,
    // but five ticks would give 45 000 ms.
    QVERIFY2(span / (chart.BottomAxis->tickCount() - 1) >= 60'000 ||
                 chart.BottomAxis->tickCount() == 2,
             "time labels closer than a minute");
    // The same rule for the date axis, with a step of at least one hour (3 600 000 ms).
    QVERIFY2(span / (chart.TopAxis->tickCount() - 1) >= 3'600'000 ||
                 chart.TopAxis->tickCount() == 2,
             "date labels closer than an hour");
    // Labels never crowd: rotated time labels a couple of text lines apart at least.
    QVERIFY(1200.0 / chart.BottomAxis->tickCount() > 20);
}

void TstGraph::setpointLine() {
    RecordSet set;
    set.Append(Row(kMorning, 1, {4.0}));
    set.Append(Row(kMorning.addSecs(3600), 1, {6.0}));
    GraphChart chart;
    // The setpoint of 7 lies above both readings (4 and 6), so the left axis must stretch to
    // include it.
    chart.SetSetpoint(7);
    chart.SetLines(BuildGraphLines(set, All(set), 1, 1), false);
    RenderGraph(chart, QSize(800, 400));
    // Horizontal at the setpoint, across the whole time range, and inside the left axis.
    const QList<QPointF> s = chart.SetpointLine->points();
    QCOMPARE(s.size(), 2);
    QCOMPARE(s[0].y(), 7.0);
    QCOMPARE(s[1].y(), 7.0);
    // The line must reach at least from the axis minimum to the axis maximum, so it never stops
    // short of either edge.
    QVERIFY(s[0].x() <= double(chart.BottomAxis->min().toMSecsSinceEpoch()));
    QVERIFY(s[1].x() >= double(chart.BottomAxis->max().toMSecsSinceEpoch()));
    QVERIFY(chart.LeftAxis->max() > 7 && chart.LeftAxis->min() < 4);
    // A new setpoint moves it; one far above the readings leaves the axis to them.
    chart.SetSetpoint(35);
    QCOMPARE(chart.SetpointLine->points()[0].y(), 35.0);
    // The axis maximum falls below even the old setpoint of 7, which shows that the range follows
    // the readings (4 to 6) alone.
    QVERIFY(chart.LeftAxis->max() < 7);
    QVERIFY(chart.LeftAxis->min() < 4);
}

void TstGraph::legendOfAllLevels_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("fits");
    // The "fits" column is what LegendFits() must report at each picture size.
    QTest::newRow("roomy") << QSize(1000, 640) << true;
    QTest::newRow("small, smaller names") << QSize(800, 540) << true;
    QTest::newRow("too low") << QSize(640, 300) << false;
}

void TstGraph::legendOfAllLevels() {
    QFETCH(QSize, size);
    QFETCH(bool, fits);
    RecordSet set;
    Levels all(24);
    for (int l = 0; l < 24; ++l)
        all[size_t(l)] = 10.0 + l;
    for (int i = 0; i < 3; ++i)
        set.Append(Row(kMorning.addSecs(600 * i), 5, all));
    GraphChart chart;
    chart.SetSetpoint(20); // among the readings: named too
    chart.SetLines(BuildGraphLines(set, All(set), kAllLevels, 24), true);
    RenderGraph(chart, size);
    QVERIFY(chart.legend()->isVisible());
    // 24 level series plus the setpoint line, which is named because 20 lies among the readings.
    QCOMPARE(chart.legend()->markers().size(), 25);
    QCOMPARE(chart.LegendFits(), fits);
    // Names made smaller only where the height asks for it, never below the smallest size.
    const int px = QFontInfo(chart.legend()->font()).pixelSize();
    QVERIFY(px >= GraphChart::kMinLegendPixels);
    // At a height of 640 or more, the legend keeps the font of a freshly made chart.
    if (size.height() >= 640)
        QCOMPARE(chart.legend()->font(), GraphChart().legend()->font());
    // Where it says it fits, every name is drawn inside the picture.
    if (fits)
        QVERIFY(LowestEdge(chart.legend()) <= size.height());
}

void TstGraph::pointUnderMouse() {
    RecordSet set;
    // Suspension 3 with two levels. The level 2 value of the first record, 7.25, is the target.
    set.Append(Row(kMorning, 3, {4.0, 7.25}));
    set.Append(Row(kMorning.addSecs(600), 3, {5.0, 8.0}));
    set.Append(Row(kMorning.addSecs(1200), 3, {6.0, 9.0}));
    GraphChart chart;
    chart.SetLines(BuildGraphLines(set, All(set), kAllLevels, 2), true);
    RenderGraph(chart, QSize(800, 400));

    const GraphPoint target{2, chart.Lines()[1].points[0].x(), 7.25};
    const QPointF at = chart.PositionOf(target);
    // The mouse is 3 px right and 2 px above the point, about 3.6 px away, which is within the
    // radius of 8.
    const std::optional<GraphPoint> hit = chart.PointAt(at + QPointF(3, -2), 8);
    QVERIFY(hit);
    QCOMPARE(hit->level, 2);
    QCOMPARE(hit->x, target.x);
    QCOMPARE(hit->t, 7.25);
    // Away from every point: nothing.
    QVERIFY(!chart.PointAt(at + QPointF(40, 60), 8));

    ViewFormat f;
    f.decimals = 1;
    f.decimalPoint = QStringLiteral(",");
    // The expected text gives the record's time, the level, and the temperature at one decimal
    // with the comma: 7.25 reads "7,3".
    QCOMPARE(GraphChart::PointText(*hit, f),
             QStringLiteral("01.05.2024 08:00\nуровень 2\nt = 7,3 °С"));
}

void TstGraph::zoomAndBack() {
    RecordSet set;
    // 25 hourly records, and the temperature equals the hour index, 0 to 24.
    for (int i = 0; i <= 24; ++i)
        set.Append(Row(kMorning.addSecs(3600 * i), 1, {double(i)}));
    GraphChart chart;
    chart.SetLines(BuildGraphLines(set, All(set), 1, 1), false);
    RenderGraph(chart, QSize(800, 400));
    const auto full = chart.FullRange();
    QVERIFY(!chart.Zoomed());

    // From the second to the fifth hour after the first record, in milliseconds.
    const double from = full.first + 2 * 3600e3, to = full.first + 5 * 3600e3;
    // ZoomTo takes the ends in either order, and ShownRange must return them sorted.
    chart.ZoomTo(to, from); // dragged right to left
    QVERIFY(chart.Zoomed());
    QCOMPARE(chart.ShownRange(), std::make_pair(from, to));
    // The axis starts before the zoom start by less than 10 minutes (600 000 ms), a margin around
    // the shown range.
    QVERIFY(chart.BottomAxis->min().toMSecsSinceEpoch() < qint64(from));
    QVERIFY(chart.BottomAxis->min().toMSecsSinceEpoch() > qint64(from) - 600'000);
    QCOMPARE(chart.TopAxis->max(), chart.BottomAxis->max());
    // The temperatures of those hours (2 to 5 degrees) fill the height.
    QVERIFY(chart.LeftAxis->min() > 1.5 && chart.LeftAxis->min() < 2);
    QVERIFY(chart.LeftAxis->max() > 5 && chart.LeftAxis->max() < 5.5);
    // A point outside the zoomed range is not picked even where the mouse is.
    const QPointF left = chart.plotArea().topLeft() + QPointF(1, chart.plotArea().height() / 2);
    const std::optional<GraphPoint> hit = chart.PointAt(left, 400);
    QVERIFY(hit);
    QVERIFY(hit->x >= from);

    // A drag narrower than a minute still shows a minute.
    chart.ZoomTo(from, from + 1000);
    // A 1000 ms drag is widened to 60 000 ms.
    QCOMPARE(chart.ShownRange().second - chart.ShownRange().first, 60'000.0);

    chart.ResetZoom();
    QVERIFY(!chart.Zoomed());
    QCOMPARE(chart.ShownRange(), full);
    // After the reset, the full range and the full temperature span from 0 to 24 are back.
    QVERIFY(chart.LeftAxis->min() < 0 && chart.LeftAxis->max() > 24);
}

// --- The picture without a window ---

void TstGraph::picture_data() {
    QTest::addColumn<int>("suspension");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("file"); // relative to the temporary folder
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("message"); // its start

    QTest::newRow("level 1") << 7 << 1 << QString() << "g.png" << int(GraphPictureResult::Written)
                             << 3 << "Рисунок записан";
    QTest::newRow("all levels, empty values skipped")
        << 7 << kAllLevels << QString() << "g.png" << int(GraphPictureResult::Written) << 7
        << "Рисунок записан";
    // Dates are given as dd.MM.yyyy. Only the record a day after kMorning falls on 02.05.2024, so
    // there is one point.
    QTest::newRow("one date") << 7 << 1 << "02.05.2024"
                              << "g.png" << int(GraphPictureResult::Written) << 1
                              << "Рисунок записан";
    QTest::newRow("date without records")
        << 7 << 1 << "03.05.2024"
        << "g.png" << int(GraphPictureResult::NoData) << 0 << "Нет данных";
    QTest::newRow("suspension without records")
        << 8 << 1 << QString() << "g.png" << int(GraphPictureResult::NoData) << 0 << "Нет данных";
    // Suspension 9 has records, but level 1 is empty in every one of them.
    QTest::newRow("first sensors all empty")
        << 9 << 1 << QString() << "g.png" << int(GraphPictureResult::NoData) << 0 << "Нет данных";
    // Level 25 is refused as out of range.
    QTest::newRow("bad level") << 7 << 25 << QString() << "g.png"
                               << int(GraphPictureResult::BadRequest) << 0 << "Неверный уровень";
    // The ISO form of a date is refused, because dates must be given as dd.MM.yyyy.
    QTest::newRow("bad date") << 7 << 1 << "2024-05-02"
                              << "g.png" << int(GraphPictureResult::BadRequest) << 0
                              << "Неверная дата";
    QTest::newRow("bad suspension")
        << 300 << 1 << QString() << "g.png" << int(GraphPictureResult::BadRequest) << 0
        << "Неверный номер подвески";
    QTest::newRow("folder missing")
        << 7 << 1 << QString() << "no/such/g.png" << int(GraphPictureResult::WriteFailed) << 0
        << "Не удалось записать рисунок";
}

void TstGraph::picture() {
    QFETCH(int, suspension);
    QFETCH(int, level);
    QFETCH(QString, date);
    QFETCH(QString, file);
    QFETCH(int, status);
    QFETCH(int, points);
    QFETCH(QString, message);

    QTemporaryDir tmp;
    Rof2Store store;
    QVERIFY2(store.Open(tmp.path()), qPrintable(store.ErrorText()));
    // Suspension 7 is registered with three sensors and suspension 9 with two. Suspension 8 gets
    // neither a registration nor records.
    QVERIFY(store.InsertSuspension({7, 3, {}}));
    QVERIFY(store.InsertSuspension({9, 2, {}}));
    uint32_t recN = 0;
    auto add = [&](const QDateTime& at, int podvN, const Levels& levels) {
        RecordBlock r;
        r.dateTime = ToDeviceDateTime(at);
        // Record numbers start at 1 and grow with each record added.
        r.recN = ++recN;
        r.podvN = podvN;
        r.sensCnt = static_cast<int>(levels.size());
        for (size_t i = 0; i < levels.size(); ++i)
            r.t[i] = levels[i];
        QVERIFY(store.InsertRecord(r) == Rof2Store::InsertResult::Inserted);
    };
    add(kMorning, 7, {10.0, 11.0, 12.0});
    add(kMorning.addSecs(600), 7, {10.5, std::nullopt, 12.5});
    add(kMorning.addSecs(86400), 7, {11.0, 11.5, std::nullopt});
    add(kMorning.addSecs(300), 9, {std::nullopt, 3.0});
    add(kMorning.addSecs(900), 9, {std::nullopt, 4.0});

    Settings settings(tmp.path());
    GraphPictureRequest r;
    r.suspension = suspension;
    r.level = level;
    r.date = date;
    r.file = QDir(tmp.path()).filePath(file);
    r.size = QSize(640, 400);
    const GraphPictureResult result = WriteGraphPicture(store, settings, r);
    QCOMPARE(int(result.status), status);
    QVERIFY2(result.message.startsWith(message), qPrintable(result.message));
    QCOMPARE(result.points, points);
    // A file may exist only when the status is Written, so failed requests must leave nothing
    // behind.
    QCOMPARE(QFile::exists(r.file), status == GraphPictureResult::Written);
    if (status != GraphPictureResult::Written)
        return;
    // Setting GRAPH_KEEP to a path prefix keeps a copy of each picture, named after the data row,
    // for looking at by eye.
    if (qEnvironmentVariableIsSet("GRAPH_KEEP"))
        QFile::copy(r.file, QString::fromLocal8Bit(qgetenv("GRAPH_KEEP")) +
                                QTest::currentDataTag() + ".png");
    QImageReader reader(r.file);
    // QImageReader detects the format from the file's content, so this checks real PNG data, not
    // just the name.
    QCOMPARE(QByteArray(reader.format()), QByteArray("png"));
    const QImage img = reader.read();
    QCOMPARE(img.size(), QSize(640, 400));
    // A line (or a lone point's marker) is drawn inside the frame; the corner is background.
    QVERIFY(LinePixels(img, QRect(40, 30, 560, 300)) > 20);
    QCOMPARE(QColor(img.pixel(1, 1)), QColor(Qt::white));
}

void TstGraph::pictureSizeText_data() {
    QTest::addColumn<QString>("text");
    // An invalid QSize in this column means ParseGraphSize must return no value.
    QTest::addColumn<QSize>("size"); // invalid: refused
    QTest::newRow("plain") << "1200x800" << QSize(1200, 800);
    // Surrounding spaces are ignored, and a capital X separates the numbers as well.
    QTest::newRow("capital X and spaces") << " 640 X 480 " << QSize(640, 480);
    // The Cyrillic letter х is also taken as the separator, as is "*" in the next row.
    QTest::newRow("Cyrillic х") << "800х600" << QSize(800, 600);
    QTest::newRow("star") << "300*200" << QSize(300, 200);
    // 100×100 is refused as too small, while 300×200 is accepted. 9000 is refused as too wide,
    // while 1200 is accepted.
    QTest::newRow("too small") << "100x100" << QSize();
    QTest::newRow("too large") << "9000x600" << QSize();
    QTest::newRow("gigantic") << "99999x99999" << QSize();
    QTest::newRow("one number") << "800" << QSize();
    QTest::newRow("negative") << "-800x600" << QSize();
    QTest::newRow("empty") << "" << QSize();
}

void TstGraph::pictureSizeText() {
    QFETCH(QString, text);
    QFETCH(QSize, size);
    const std::optional<QSize> s = ParseGraphSize(text);
    QCOMPARE(s.has_value(), size.isValid());
    if (s)
        QCOMPARE(*s, size);
}

QTEST_MAIN(TstGraph)
#include "tst_graph.moc"
