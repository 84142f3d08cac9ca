#pragma once
// The self-heating watch. In stored grain trouble shows first as a steady rise, long
// before a reading passes the setpoint: one sensor or a few neighbouring ones warming
// day after day (a nest), the same depth warming across several cables (a layer), or
// most of one cable. For every suspension and level this fits a straight line to the
// readings of the last days (beside the daily cycle, which would tilt a short window's
// line) and calls the level warming when the line climbs fast enough and far enough; the warming
// levels are then grouped into findings.
#include "database/recordrow.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <vector>

namespace rof2 {

class RecordSet;

class Settings;

// The window and the two limits a level must reach to count as warming.
struct WatchThresholds {
    int days = 3;      // the window: the last `days` days of each suspension's records
    double rate = 0.5; // least slope, °C per day
    double rise = 1.0; // least rise of the fitted line over the window, °C
    static WatchThresholds FromSettings(const Settings& settings);
};

// A moment as the records table holds it.
struct RecordMoment {
    int32_t day = 0; // Julian day
    int32_t seconds = 0;
    QDateTime ToDateTime() const;
    auto operator<=>(const RecordMoment&) const = default;
};

// The trend of one level of one suspension over its window.
struct LevelTrend {
    int suspension = 0; // PodvN
    int level = 0;      // 1 ... 24, as T01 ... T24
    int count = 0;      // readings in the window
    double rate = 0;    // least-squares slope, °C per day (daily cycle fitted apart)
    double rise = 0;    // what the fitted line climbs from the first reading to the last, °C
    double latest = 0;  // the newest reading, °C
    RecordMoment first; // the first and the last reading in the window
    RecordMoment last;
    bool warming = false;
};

enum class FindingKind {
    Nest,       // one cable, one level or neighbouring levels
    Layer,      // the same level on at least three cables
    Suspension, // most levels of one cable
};

struct Finding {
    FindingKind kind = FindingKind::Nest;
    std::vector<LevelTrend> levels; // its warming levels, by suspension and level
    // The worst of its levels (the fastest rise) gives the finding's figures.
    double rate = 0;
    double rise = 0;
    double latest = 0;
    int worstSuspension = 0;
    int worstLevel = 0;
    RecordMoment first; // the earliest and the latest reading of its levels in the window
    RecordMoment last;

    std::vector<int> Suspensions() const; // ascending, each once
    std::vector<int> Levels() const;      // ascending, each once
    // What names a finding across two computations: its kind and its levels.
    QString Key() const;
};

struct WatchResult {
    WatchThresholds thresholds;
    std::vector<Finding> findings; // worst first
    int levelsJudged = 0;          // levels with enough readings to fit a line
    bool hasWindow = false;        // false when there are no readings at all
    RecordMoment windowStart;      // from the earliest window start of the suspensions
    RecordMoment windowEnd;        // to the newest record
};

// A level needs this many readings, on at least two different days, to be judged:
// fewer give a slope that says nothing.
inline constexpr int kWatchMinReadings = 3;
// A cable is warming as a whole when more than half of its judged levels warm, and at
// least this many.
inline constexpr int kWatchMinCableLevels = 3;
// A layer spans at least this many cables.
inline constexpr int kWatchMinLayerCables = 3;

// The trends of every level that has readings in its window, by suspension and level.
// Rows may come in any order; empty readings are skipped.
std::vector<LevelTrend> LevelTrends(const std::vector<RecordRow>& rows, const WatchThresholds& t);

// The findings of the rows, worst first: by rate, then rise.
WatchResult FindSelfHeating(const std::vector<RecordRow>& rows, const WatchThresholds& t);
// The same over the rows the records view holds.
WatchResult FindSelfHeatingInView(const RecordSet& rows, const WatchThresholds& t);

// The readings of one level within its suspension's window, oldest first: what a graph of
// the finding draws.
struct LevelSeries {
    int suspension = 0;
    int level = 0;
    std::vector<RecordMoment> at;
    std::vector<double> value;
};
std::vector<LevelSeries> FindingSeries(const std::vector<RecordRow>& rows, const Finding& f,
                                       const WatchThresholds& t);
std::vector<LevelSeries> FindingSeriesInView(const RecordSet& rows, const Finding& f,
                                             const WatchThresholds& t);

// Texts shown wherever findings are listed (the tab and the command-line tool).
QString KindText(FindingKind kind); // "гнездо", "слой", "подвеска"
QString SuspensionsText(const Finding& f);
QString LevelsText(const Finding& f); // "5", "4–6", "3, 5, 7"
// "окно 3 сут., порог 0.5 °C/сут., подъём от 1.0 °C"; the window shows the user's decimal
// separator, the command-line tool a point that scripts read.
QString ThresholdsText(const WatchThresholds& t, const QLocale& locale = QLocale::c());

// "Записи с 12.12.2026 10:00 по 15.12.2026 10:00; окно 3 сут., …", or "Записей нет; …".
QString WatchWindowText(const WatchResult& r, const QLocale& locale = QLocale::c());
// The findings for a terminal or a mail: the window and limits on the first line, then one
// line per finding, worst first; "Самосогревания не найдено." when there are none.
QString WatchReportText(const WatchResult& r);
// The same for JSON: {"window": {...}, "findings": [...]}, times as ISO 8601 local times.
QJsonObject WatchReportJson(const WatchResult& r);

} // namespace rof2
