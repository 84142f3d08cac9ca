#pragma once
// The points of the temperature graph, taken from the records the records view shows:
// one line per level, x the record's date and time (milliseconds since the epoch, local
// time, as the chart's time axes read them), y the level's temperature. A record with no
// value at a level adds no point to that level's line.
#include "models/recordset.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <vector>

namespace rof2 {

// The level selector's "все уровни": every level of the suspension, one line each.
inline constexpr int kAllLevels = 0;

struct GraphLine {
    int level = 1;         // 1 ... 24
    QList<QPointF> points; // ascending x, in the records' order
};

// The x value of a record.
double GraphTime(const RecordRow& r);

// The lines of `level` (1 ... 24, or kAllLevels for levels 1 ... levelCount) over the rows
// `shown` of `set`, in the order given (the records view's order, ascending date and time).
// A level without a single value gives no line.
std::vector<GraphLine> BuildGraphLines(const RecordSet& set, const std::vector<int>& shown,
                                       int level, int levelCount);

// How many levels the selector offers for a suspension: its registered sensor count, or
// every level when it is not registered (its records then decide which lines appear).
int GraphLevelCount(const SuspensionIndex& suspensions, int podvN);

// The level selector's texts: "1" ... "N", then "все уровни".
QString GraphLevelText(int level);

} // namespace rof2
