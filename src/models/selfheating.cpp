/*
 * Looks for self-heating by fitting, for each suspension and level, a least-squares line plus a
 * daily sine and cosine to the readings in the days before that suspension's newest record. A
 * level is marked warming when both its slope and its fitted rise reach the thresholds. Warming
 * levels are then grouped in a fixed order: whole cables, then the same level across cables, then
 * nests of neighbouring levels, and the findings are sorted worst first. Templates run over a
 * plain vector or a packed RecordSet through overloaded accessors. Further functions give a
 * finding's graph series and text or JSON reports.
 */
#include "models/selfheating.h"

#include "models/recordset.h"
#include "settings/settings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>

namespace rof2 {
namespace {

constexpr double kSecondsPerDay = 86400.0;

// Days from `origin`; small numbers keep the sums of squares exact enough.
double DaysFrom(const RecordRow& r, const RecordMoment& origin) {
    // With the origin at day D 10:00, a row at day D−2 00:00 gives −2 − 10/24 ≈ −2.417.
    return (r.day - origin.day) + (r.seconds - origin.seconds) / kSecondsPerDay;
}

RecordMoment MomentOf(const RecordRow& r) {
    return {r.day, r.seconds};
}

// The start of a window of `days` days that ends at `end`.
RecordMoment WindowStart(const RecordMoment& end, int days) {
    // The time of day is kept: an end at day D 10:00 with 3 days starts at day D−3 10:00.
    return {end.day - days, end.seconds};
}

// The rows as a vector or as the records view holds them (packed): the time and the
// suspension of a row are read without unpacking its temperatures.
size_t Count(const std::vector<RecordRow>& rows) {
    return rows.size();
}
size_t Count(const RecordSet& rows) {
    return static_cast<size_t>(rows.Size());
}
RecordMoment MomentAt(const std::vector<RecordRow>& rows, size_t i) {
    return MomentOf(rows[i]);
}
RecordMoment MomentAt(const RecordSet& rows, size_t i) {
    const PackedRecord& p = rows.Packed(static_cast<int>(i));
    return {p.day, p.seconds};
}
int SuspensionAt(const std::vector<RecordRow>& rows, size_t i) {
    return rows[i].podvN;
}
int SuspensionAt(const RecordSet& rows, size_t i) {
    return rows.Packed(static_cast<int>(i)).podvN;
}
const RecordRow& RowAt(const std::vector<RecordRow>& rows, size_t i) {
    return rows[i];
}
RecordRow RowAt(const RecordSet& rows, size_t i) {
    // The packed row is unpacked into a copy. Callers bind it with const auto&, which keeps the
    // temporary alive for the rest of the loop body.
    return rows.Row(static_cast<int>(i));
}

// The newest record of every suspension, indexed by PodvN (day 0 where it has none).
template <typename Rows> std::vector<RecordMoment> NewestBySuspension(const Rows& rows) {
    std::vector<RecordMoment> newest;
    for (size_t i = 0; i < Count(rows); ++i) {
        const int podvN = SuspensionAt(rows, i);
        if (podvN < 0) // the table refuses these; nothing to judge them by
            continue;
        const auto n = static_cast<size_t>(podvN);
        // Resizing fills the gaps with default moments of day 0, which FindSelfHeatingOf takes to
        // mean a suspension without records.
        if (n >= newest.size())
            newest.resize(n + 1);
        // std::max uses the defaulted ordering of RecordMoment: day first, then seconds.
        newest[n] = std::max(newest[n], MomentAt(rows, i));
    }
    return newest;
}

// Running sums of one level's readings for the least-squares fit of
//   t = a + rate·x + c1·sin(2πx) + c2·cos(2πx)   (x in days):
// the daily cycle is fitted beside the line, so that a window that ends in the warm
// afternoon does not read as a rise. Over a few days a daily swing of ±2 °C would
// otherwise tilt a straight line by up to 6·2/(π·days²) °C a day.
struct Sums {
    static constexpr int kTerms = 4; // 1, x, sin, cos
    int n = 0;
    // Only the upper triangle (j ≥ i) is summed; Slope mirrors it when building its matrix.
    std::array<std::array<double, kTerms>, kTerms> m{}; // Σ b_i·b_j
    std::array<double, kTerms> v{};                     // Σ b_i·t
    // first and last are chosen by x, not by the order in which rows arrive, so rows may come in
    // any order.
    double firstX = 0, lastX = 0, lastY = 0;
    int32_t minDay = 0, maxDay = 0;
    RecordMoment first, last;

    void Add(const std::array<double, kTerms>& b, double py, const RecordRow& r) {
        const double px = b[1];
        // The strict < keeps the earliest-seen row among equal x. The >= below lets the
        // latest-seen row win for last.
        if (n == 0 || px < firstX) {
            firstX = px;
            first = MomentOf(r);
        }
        if (n == 0 || px >= lastX) {
            lastX = px;
            lastY = py;
            last = MomentOf(r);
        }
        if (n == 0) {
            minDay = maxDay = r.day;
        } else {
            minDay = std::min(minDay, r.day);
            maxDay = std::max(maxDay, r.day);
        }
        ++n;
        for (int i = 0; i < kTerms; ++i) {
            for (int j = i; j < kTerms; ++j)
                m[i][j] += b[i] * b[j];
            v[i] += b[i] * py;
        }
    }

    // The slope of the fit with the first `terms` terms, or nothing when the readings
    // cannot tell those terms apart (readings at one hour of the day cannot show a daily
    // cycle; readings at one moment no slope). The matrix is symmetric and positive
    // semi-definite, so elimination needs no pivoting; a pivot that all but vanishes
    // against its diagonal marks a dependent term.
    std::optional<double> Slope(int terms) const {
        // This is an augmented matrix: the first `terms` columns hold the sums, and column `terms`
        // holds the right-hand side.
        std::array<std::array<double, kTerms + 1>, kTerms> a{};
        for (int i = 0; i < terms; ++i) {
            for (int j = 0; j < terms; ++j)
                a[i][j] = i <= j ? m[i][j] : m[j][i];
            a[i][terms] = v[i];
        }
        for (int p = 0; p < terms; ++p) {
            // The pivot left after elimination is compared with the untouched diagonal, so the
            // test scales with the data; written as !(>), it also refuses NaN. Readings all taken
            // at one hour make sin and cos constants, multiples of the 1 column, so their pivots
            // fall to about zero.
            if (!(a[p][p] > 1e-9 * m[p][p]))
                return std::nullopt;
            for (int i = p + 1; i < terms; ++i) {
                const double f = a[i][p] / a[p][p];
                for (int j = p; j <= terms; ++j)
                    a[i][j] -= f * a[p][j];
            }
        }
        std::array<double, kTerms> c{};
        // Back substitution runs from the last unknown upward.
        for (int i = terms - 1; i >= 0; --i) {
            double sum = a[i][terms];
            for (int j = i + 1; j < terms; ++j)
                sum -= a[i][j] * c[j];
            c[i] = sum / a[i][i];
        }
        // c[1] is the coefficient of x, so the slope comes out in °C per day.
        return c[1];
    }

    // With the daily cycle where the readings allow it, else the straight line alone.
    std::optional<double> Rate() const {
        // The full fit needs more readings than its four unknowns. With fewer readings, or when
        // the daily terms turn out dependent, only the line of 1 and x is solved.
        if (n > kTerms) {
            if (const auto r = Slope(kTerms))
                return r;
        }
        return Slope(2);
    }
};

bool LevelLess(const LevelTrend& a, const LevelTrend& b) {
    return a.suspension != b.suspension ? a.suspension < b.suspension : a.level < b.level;
}

// Takes the levels by value and sorts them by suspension and level before taking pointers into
// f.levels, which is not changed afterwards.
Finding MakeFinding(FindingKind kind, std::vector<LevelTrend> levels) {
    Finding f;
    f.kind = kind;
    std::sort(levels.begin(), levels.end(), LevelLess);
    f.levels = std::move(levels);
    const LevelTrend* worst = nullptr;
    for (const LevelTrend& l : f.levels) {
        // The worst level is the fastest one; on an equal rate, the larger rise wins.
        if (!worst || l.rate > worst->rate || (l.rate == worst->rate && l.rise > worst->rise))
            worst = &l;
        // The front element seeds both first and last, since a default first of day 0 would
        // otherwise always stay the earliest.
        if (&l == &f.levels.front() || l.first < f.first)
            f.first = l.first;
        if (&l == &f.levels.front() || l.last > f.last)
            f.last = l.last;
    }
    if (worst) {
        f.rate = worst->rate;
        f.rise = worst->rise;
        f.latest = worst->latest;
        f.worstSuspension = worst->suspension;
        f.worstLevel = worst->level;
    }
    return f;
}

// Breaks ties in the final sort: a whole cable comes before a layer, and a layer before a nest.
int KindOrder(FindingKind k) {
    switch (k) {
    case FindingKind::Suspension:
        return 0;
    case FindingKind::Layer:
        return 1;
    case FindingKind::Nest:
        return 2;
    }
    return 3;
}

} // namespace

// Reads the three limits as stored; a days value below 1 is raised to 1 wherever a window is
// built.
WatchThresholds WatchThresholds::FromSettings(const Settings& settings) {
    WatchThresholds t;
    t.days = settings.integer(SettingKey::WatchDays);
    t.rate = settings.real(SettingKey::WatchRate);
    t.rise = settings.real(SettingKey::WatchRise);
    return t;
}

QDateTime RecordMoment::ToDateTime() const {
    return QDateTime(QDate::fromJulianDay(day), QTime(0, 0).addSecs(seconds));
}

std::vector<int> Finding::Suspensions() const {
    std::vector<int> out;
    for (const LevelTrend& l : levels)
        out.push_back(l.suspension);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<int> Finding::Levels() const {
    std::vector<int> out;
    for (const LevelTrend& l : levels)
        out.push_back(l.level);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Levels are already sorted by MakeFinding, so the same set always gives the same key: a layer
// (kind 1) of level 5 on cables 3 and 7 gives "1 3.5 7.5".
QString Finding::Key() const {
    QStringList parts{QString::number(static_cast<int>(kind))};
    for (const LevelTrend& l : levels)
        parts << QStringLiteral("%1.%2").arg(l.suspension).arg(l.level);
    return parts.join(QLatin1Char(' '));
}

// Builds each suspension's window, gathers all the sums in one pass over the rows, then turns each
// level's sums into a trend.
template <typename Rows>
std::vector<LevelTrend> LevelTrendsOf(const Rows& rows, const WatchThresholds& t) {
    // A window is at least one day long.
    const int days = std::max(1, t.days);
    const std::vector<RecordMoment> newest = NewestBySuspension(rows);
    // A suspension number that no row carries keeps a start of day −days, which is never
    // consulted.
    std::vector<RecordMoment> start(newest.size());
    for (size_t n = 0; n < newest.size(); ++n)
        start[n] = WindowStart(newest[n], days);

    // One pass over the rows: the sums of every level of every suspension in its window.
    std::vector<std::array<Sums, kMaxLevels>> sums(newest.size());
    for (size_t i = 0; i < Count(rows); ++i) {
        const int podvN = SuspensionAt(rows, i);
        if (podvN < 0)
            continue;
        const auto n = static_cast<size_t>(podvN);
        // newest was built from these same rows, so every non-negative podvN here is a valid index
        // into start and sums.
        if (!(MomentAt(rows, i) >= start[n]))
            continue;
        const auto& r = RowAt(rows, i);
        // x in days before the suspension's newest record (≤ 0); the daily terms go by
        // the time of day.
        const double x = DaysFrom(r, newest[n]);
        // The phase goes once around the circle per day: 06:00 gives π/2.
        const double phase = 2 * std::numbers::pi * (r.seconds / kSecondsPerDay);
        const std::array<double, Sums::kTerms> b{1.0, x, std::sin(phase), std::cos(phase)};
        for (int level = 0; level < kMaxLevels; ++level) {
            const double y = r.t[static_cast<size_t>(level)];
            if (HasValue(y))
                sums[n][static_cast<size_t>(level)].Add(b, y, r);
        }
    }

    std::vector<LevelTrend> out;
    for (size_t n = 0; n < sums.size(); ++n) {
        for (int level = 0; level < kMaxLevels; ++level) {
            const Sums& s = sums[n][static_cast<size_t>(level)];
            // A level that fails these tests is left out of the trends entirely, so the nest
            // grouping treats it as a dead sensor that does not separate its neighbours.
            if (s.n < kWatchMinReadings || s.minDay == s.maxDay)
                continue;
            const std::optional<double> rate = s.Rate();
            if (!rate)
                continue;
            LevelTrend l;
            l.suspension = static_cast<int>(n);
            l.level = level + 1;
            l.count = s.n;
            l.rate = *rate;
            // The rise spans the first reading's x to the last's: a rate of 0.6 °C a day over 2.5
            // days gives 1.5 °C.
            l.rise = l.rate * (s.lastX - s.firstX);
            l.latest = s.lastY;
            l.first = s.first;
            l.last = s.last;
            // Both limits must be met: with the defaults 0.5 and 1.0, a rate of 0.6 over 1.5 days
            // rises only 0.9 and does not count as warming.
            l.warming = l.rate >= t.rate && l.rise >= t.rise;
            out.push_back(l);
        }
    }
    return out;
}

template <typename Rows> WatchResult FindSelfHeatingOf(const Rows& rows, const WatchThresholds& t) {
    WatchResult result;
    result.thresholds = t;
    const std::vector<LevelTrend> trends = LevelTrendsOf(rows, t);
    result.levelsJudged = static_cast<int>(trends.size());

    // The result's window spans all suspensions, from the earliest window start to the newest
    // record.
    const std::vector<RecordMoment> newest = NewestBySuspension(rows);
    for (size_t n = 0; n < newest.size(); ++n) {
        // Day 0 marks an index that no record filled.
        if (newest[n].day == 0)
            continue;
        const RecordMoment s = WindowStart(newest[n], std::max(1, t.days));
        if (!result.hasWindow || s < result.windowStart)
            result.windowStart = s;
        if (!result.hasWindow || newest[n] > result.windowEnd)
            result.windowEnd = newest[n];
        result.hasWindow = true;
    }

    // The trends come by suspension and level; split them per cable.
    std::map<int, std::vector<LevelTrend>> byCable;
    // std::map keeps cables in ascending order, so the grouping and the leftover lists always come
    // out in the same order.
    for (const LevelTrend& l : trends)
        byCable[l.suspension].push_back(l);

    // 1. Most of a cable warming: the cable is one finding.
    std::vector<LevelTrend> rest;
    for (auto& [cable, levels] : byCable) {
        std::vector<LevelTrend> warm;
        for (const LevelTrend& l : levels) {
            if (l.warming)
                warm.push_back(l);
        }
        const int judged = static_cast<int>(levels.size());
        const int warming = static_cast<int>(warm.size());
        // More than half of the judged levels must warm, and at least three: 3 warming of 5 judged
        // makes a cable finding. 3 of 6 does not, and those three go on to the layer step. Levels
        // that do not warm are dropped here.
        if (warming >= kWatchMinCableLevels && 2 * warming > judged)
            result.findings.push_back(MakeFinding(FindingKind::Suspension, std::move(warm)));
        else
            rest.insert(rest.end(), warm.begin(), warm.end());
    }

    // 2. The same level warming on three cables or more: a layer.
    std::map<int, std::vector<LevelTrend>> byLevel;
    for (const LevelTrend& l : rest)
        byLevel[l.level].push_back(l);
    std::vector<LevelTrend> single;
    for (auto& [level, levels] : byLevel) {
        // Each trend is one level of one cable, so the number of entries equals the number of
        // cables.
        if (static_cast<int>(levels.size()) >= kWatchMinLayerCables)
            result.findings.push_back(MakeFinding(FindingKind::Layer, std::move(levels)));
        else
            single.insert(single.end(), levels.begin(), levels.end());
    }

    // 3. What is left: nests of neighbouring levels of one cable. A level without enough
    // readings (a dead sensor) between two warming ones does not part them; a judged level
    // that does not warm does.
    std::sort(single.begin(), single.end(), LevelLess);
    std::vector<LevelTrend> nest;
    // A moved-from vector is left in an unspecified state, so it is cleared before the next nest
    // starts.
    auto close = [&] {
        if (!nest.empty())
            result.findings.push_back(MakeFinding(FindingKind::Nest, std::move(nest)));
        nest.clear();
    };
    for (const LevelTrend& l : single) {
        if (!nest.empty()) {
            const LevelTrend& prev = nest.back();
            // With warming levels 4 and 6, an unjudged level 5 leaves a single nest, shown as "4,
            // 6"; a judged level 5 that stays cool makes two nests.
            bool joined = prev.suspension == l.suspension;
            for (const LevelTrend& other : byCable[l.suspension]) {
                // A judged level between them parts them, whether it stays cool or went
                // into a layer.
                if (joined && other.level > prev.level && other.level < l.level)
                    joined = false;
            }
            if (!joined)
                close();
        }
        nest.push_back(l);
    }
    // The last open nest is flushed after the loop.
    close();

    // Comparing Key last makes the order total, so findings with equal figures still sort the same
    // way on every run.
    std::sort(result.findings.begin(), result.findings.end(),
              [](const Finding& a, const Finding& b) {
                  if (a.rate != b.rate)
                      return a.rate > b.rate;
                  if (a.rise != b.rise)
                      return a.rise > b.rise;
                  if (a.kind != b.kind)
                      return KindOrder(a.kind) < KindOrder(b.kind);
                  return a.Key() < b.Key();
              });
    return result;
}

// Builds one series per level of the finding, in the finding's order, from the same windows that
// LevelTrendsOf uses.
template <typename Rows>
std::vector<LevelSeries> FindingSeriesOf(const Rows& rows, const Finding& f,
                                         const WatchThresholds& t) {
    std::vector<LevelSeries> out;
    for (const LevelTrend& l : f.levels) {
        LevelSeries s;
        s.suspension = l.suspension;
        s.level = l.level;
        out.push_back(std::move(s));
    }
    const std::vector<RecordMoment> newest = NewestBySuspension(rows);
    for (size_t i = 0; i < Count(rows); ++i) {
        const int podvN = SuspensionAt(rows, i);
        if (podvN < 0 || static_cast<size_t>(podvN) >= newest.size())
            continue;
        if (!(MomentAt(rows, i) >=
              WindowStart(newest[static_cast<size_t>(podvN)], std::max(1, t.days))))
            continue;
        const auto& r = RowAt(rows, i);
        for (LevelSeries& s : out) {
            if (s.suspension != r.podvN)
                continue;
            // Levels are numbered from 1, and the readings array from 0.
            const double y = r.t[static_cast<size_t>(s.level - 1)];
            if (HasValue(y)) {
                s.at.push_back(MomentOf(r));
                s.value.push_back(y);
            }
        }
    }
    // Oldest first, whatever order the rows came in.
    for (LevelSeries& s : out) {
        // The moments are ordered through an index permutation so that each value moves with its
        // moment; stable_sort keeps equal moments in row order.
        std::vector<size_t> order(s.at.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&s](size_t a, size_t b) { return s.at[a] < s.at[b]; });
        LevelSeries sorted;
        sorted.suspension = s.suspension;
        sorted.level = s.level;
        for (size_t i : order) {
            sorted.at.push_back(s.at[i]);
            sorted.value.push_back(s.value[i]);
        }
        s = std::move(sorted);
    }
    return out;
}

QString KindText(FindingKind kind) {
    switch (kind) {
    case FindingKind::Nest:
        return QStringLiteral("гнездо");
    case FindingKind::Layer:
        return QStringLiteral("слой");
    case FindingKind::Suspension:
        return QStringLiteral("подвеска");
    }
    return {};
}

namespace {

// "5", "4–6", "1–3, 7": runs of consecutive numbers joined by a dash.
QString RunsText(const std::vector<int>& numbers) {
    QStringList parts;
    // Expects ascending numbers, as Levels provides: {1, 2, 3, 7} gives "1–3, 7".
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        if (j == i)
            parts << QString::number(numbers[i]);
        else
            parts << QStringLiteral("%1–%2").arg(numbers[i]).arg(numbers[j]);
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Suspensions are listed one by one, without the runs that levels get.
QString SuspensionsText(const Finding& f) {
    QStringList parts;
    for (int n : f.Suspensions())
        parts << QString::number(n);
    return parts.join(QStringLiteral(", "));
}

QString LevelsText(const Finding& f) {
    return RunsText(f.Levels());
}

// Only rate and rise go through the locale; days is written as a plain integer.
QString ThresholdsText(const WatchThresholds& t, const QLocale& locale) {
    return QStringLiteral("окно %1 сут., порог %2 °C/сут., подъём от %3 °C")
        .arg(t.days)
        .arg(locale.toString(t.rate, 'f', 1), locale.toString(t.rise, 'f', 1));
}

namespace {

const QString kReportTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm");

QString KindKey(FindingKind kind) {
    switch (kind) {
    case FindingKind::Nest:
        return QStringLiteral("nest");
    case FindingKind::Layer:
        return QStringLiteral("layer");
    case FindingKind::Suspension:
        return QStringLiteral("suspension");
    }
    return {};
}

} // namespace

QString WatchWindowText(const WatchResult& r, const QLocale& locale) {
    if (!r.hasWindow)
        return QStringLiteral("Записей нет; %1.").arg(ThresholdsText(r.thresholds, locale));
    return QStringLiteral("Записи с %1 по %2; %3.")
        .arg(r.windowStart.ToDateTime().toString(kReportTimeFormat),
             r.windowEnd.ToDateTime().toString(kReportTimeFormat),
             ThresholdsText(r.thresholds, locale));
}

namespace {

QJsonArray Numbers(const std::vector<int>& v) {
    QJsonArray a;
    for (int n : v)
        a.append(n);
    return a;
}

// std::round rounds half away from zero at the given place: 0.12345 to 3 decimals gives 0.123.
double Rounded(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

} // namespace

// Uses the C-locale default of WatchWindowText, so the thresholds show a decimal point.
QString WatchReportText(const WatchResult& r) {
    QStringList lines{WatchWindowText(r)};
    if (r.findings.empty()) {
        lines << QStringLiteral("Самосогревания не найдено.");
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    // In QString::arg, a negative field width pads on the right (left-aligned) and a positive one
    // pads on the left, so text columns are left-aligned and numbers right-aligned.
    const QString row = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8");
    lines << row.arg(QStringLiteral("Вид"), -9)
                 .arg(QStringLiteral("Подвески"), -12)
                 .arg(QStringLiteral("Уровни"), -10)
                 .arg(QStringLiteral("°C/сут."), 8)
                 .arg(QStringLiteral("Подъём"), 7)
                 .arg(QStringLiteral("t, °C"), 6)
                 .arg(QStringLiteral("С"), -16)
                 .arg(QStringLiteral("По"));
    for (const Finding& f : r.findings) {
        lines << row.arg(KindText(f.kind), -9)
                     .arg(SuspensionsText(f), -12)
                     .arg(LevelsText(f), -10)
                     .arg(QString::number(f.rate, 'f', 2), 8)
                     .arg(QString::number(f.rise, 'f', 1), 7)
                     .arg(QString::number(f.latest, 'f', 1), 6)
                     .arg(f.first.ToDateTime().toString(kReportTimeFormat), -16)
                     .arg(f.last.ToDateTime().toString(kReportTimeFormat));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The thresholds are always written; from and to appear only when there is a window.
QJsonObject WatchReportJson(const WatchResult& r) {
    QJsonObject window{{QStringLiteral("days"), r.thresholds.days},
                       {QStringLiteral("rate"), r.thresholds.rate},
                       {QStringLiteral("rise"), r.thresholds.rise}};
    if (r.hasWindow) {
        window.insert(QStringLiteral("from"), r.windowStart.ToDateTime().toString(Qt::ISODate));
        window.insert(QStringLiteral("to"), r.windowEnd.ToDateTime().toString(Qt::ISODate));
    }
    QJsonArray findings;
    for (const Finding& f : r.findings) {
        findings.append(QJsonObject{
            {QStringLiteral("kind"), KindKey(f.kind)},
            {QStringLiteral("kindText"), KindText(f.kind)},
            {QStringLiteral("suspensions"), Numbers(f.Suspensions())},
            {QStringLiteral("levels"), Numbers(f.Levels())},
            {QStringLiteral("rate"), Rounded(f.rate, 3)},
            {QStringLiteral("rise"), Rounded(f.rise, 2)},
            {QStringLiteral("latest"), Rounded(f.latest, 2)},
            {QStringLiteral("worstSuspension"), f.worstSuspension},
            {QStringLiteral("worstLevel"), f.worstLevel},
            {QStringLiteral("first"), f.first.ToDateTime().toString(Qt::ISODate)},
            {QStringLiteral("last"), f.last.ToDateTime().toString(Qt::ISODate)},
        });
    }
    return QJsonObject{{QStringLiteral("window"), window}, {QStringLiteral("findings"), findings}};
}

// The same for the rows as a vector (any order) and as the records view holds them.
std::vector<LevelTrend> LevelTrends(const std::vector<RecordRow>& rows, const WatchThresholds& t) {
    return LevelTrendsOf(rows, t);
}
WatchResult FindSelfHeating(const std::vector<RecordRow>& rows, const WatchThresholds& t) {
    return FindSelfHeatingOf(rows, t);
}
WatchResult FindSelfHeatingInView(const RecordSet& rows, const WatchThresholds& t) {
    return FindSelfHeatingOf(rows, t);
}
std::vector<LevelSeries> FindingSeries(const std::vector<RecordRow>& rows, const Finding& f,
                                       const WatchThresholds& t) {
    return FindingSeriesOf(rows, f, t);
}
std::vector<LevelSeries> FindingSeriesInView(const RecordSet& rows, const Finding& f,
                                             const WatchThresholds& t) {
    return FindingSeriesOf(rows, f, t);
}

} // namespace rof2
