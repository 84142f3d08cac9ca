/*
 * Turns the rows the records view shows into chart lines, one per level, with x the row's local
 * date and time as epoch milliseconds and y that level's temperature. BuildGraphLines keeps one
 * DayClock across all rows, so rows of the same day reuse that day's start, while GraphTime builds
 * a fresh clock and looks the zone up on every call. GraphLevelCount and GraphLevelText give the
 * level selector its range and texts.
 */
#include "output/graphseries.h"

#include <QDateTime>

#include <algorithm>

namespace rof2 {
namespace {

// Converting each record's date and time to the epoch costs a time-zone look-up; the graph
// holds up to 20,440 records of a few hundred days, so the start of each day is looked up
// once and the seconds added, unless the day has a clock change.
class DayClock {
public:
    // A row on a new day recomputes local midnight and checks that the UTC offset at 00:00 and at
    // 23:59:59 match; then the result is start + 1000·seconds, e.g. seconds 3600 adds 3,600,000
    // ms. On a day whose offset changes, or whose midnight is invalid, each row builds its own
    // QDateTime.
    double Msecs(const RecordRow& r) {
        if (r.day != day_) {
            day_ = r.day;
            const QDate d = QDate::fromJulianDay(r.day);
            const QDateTime start(d, QTime(0, 0), Qt::LocalTime);
            const QDateTime end(d, QTime(23, 59, 59), Qt::LocalTime);
            steady_ = start.offsetFromUtc() == end.offsetFromUtc() && start.isValid();
            startMs_ = static_cast<double>(start.toMSecsSinceEpoch());
        }
        if (steady_)
            return startMs_ + 1000.0 * r.seconds;
        return static_cast<double>(
            QDateTime(r.Date(), QTime(0, 0).addSecs(r.seconds), Qt::LocalTime).toMSecsSinceEpoch());
    }

private:
    // Starts at -1 so the first row computes its day instead of using the zero start below.
    int32_t day_ = -1;
    bool steady_ = false;
    double startMs_ = 0;
};

} // namespace

double GraphTime(const RecordRow& r) {
    DayClock clock;
    return clock.Msecs(r);
}

std::vector<GraphLine> BuildGraphLines(const RecordSet& set, const std::vector<int>& shown,
                                       int level, int levelCount) {
    int first = level;
    int last = level;
    // All levels means 1 ... levelCount, the count clamped to 1 ... kMaxLevels; a count of 0 still
    // gives level 1.
    if (level == kAllLevels) {
        first = 1;
        last = std::clamp(levelCount, 1, kMaxLevels);
    }
    // Both ends are clamped, and last never below first, so an out-of-range single level still
    // yields one line, e.g. level 30 becomes kMaxLevels alone.
    first = std::clamp(first, 1, kMaxLevels);
    last = std::clamp(last, first, kMaxLevels);

    std::vector<GraphLine> lines(static_cast<size_t>(last - first + 1));
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i].level = first + static_cast<int>(i);
        lines[i].points.reserve(static_cast<qsizetype>(shown.size()));
    }
    DayClock clock;
    for (int index : shown) {
        const RecordRow& r = set.Row(index);
        double x = 0;
        bool timed = false;
        for (GraphLine& line : lines) {
            const double t = r.t[static_cast<size_t>(line.level - 1)];
            if (!HasValue(t))
                continue;
            // The time is computed once per row and only when some chosen level has a value there,
            // so rows empty at every chosen level cost no time look-up.
            if (!timed) {
                x = clock.Msecs(r);
                timed = true;
            }
            line.points.append(QPointF(x, t));
        }
    }
    // The result can be empty when no shown row has a value at any chosen level.
    std::erase_if(lines, [](const GraphLine& l) { return l.points.isEmpty(); });
    return lines;
}

int GraphLevelCount(const SuspensionIndex& suspensions, int podvN) {
    const int registered = suspensions.Registered(podvN);
    // A count of 0 or less counts as unregistered and offers every level.
    return registered > 0 ? registered : kMaxLevels;
}

QString GraphLevelText(int level) {
    return level == kAllLevels ? QStringLiteral("все уровни") : QString::number(level);
}

} // namespace rof2
