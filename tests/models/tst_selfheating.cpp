// The self-heating watch on made-up series and on the simulated logger's memory.
#include "models/selfheating.h"

#include "common/warmingseries.h"
#include "database/recordrow.h"
#include "device/recordblock.h"
#include "settings/settings.h"
#include "simulator/loggermodel.h"
#include "simulator/memoryimage.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <numbers>

using namespace rof2;
using namespace rof2::test;

namespace {

const LevelTrend* Trend(const std::vector<LevelTrend>& trends, int podvN, int level) {
    for (const LevelTrend& t : trends) {
        if (t.suspension == podvN && t.level == level)
            return &t;
    }
    return nullptr;
}

// The memory of a simulated logger as the store's reader would hand it over.
std::vector<RecordRow> SimulatedRows(const sim::ImageOptions& options) {
    sim::LoggerModel model;
    sim::GenerateImage(model, options);
    std::vector<RecordRow> rows;
    for (int b = 0; b < kBlockCount; ++b) {
        const auto offset = static_cast<size_t>(kFirstBlockAddress) + static_cast<size_t>(b) * 64;
        const BlockDecodeResult d = DecodeBlock(
            std::span<const uint8_t>(model.Memory().data() + offset, kBlockSize), kBlockSize);
        if (d.status != BlockStatus::Ok)
            continue;
        rows.push_back(RowOf(d.record));
    }
    return rows;
}

} // namespace

class TestSelfHeating : public QObject {
    Q_OBJECT

private slots:
    // One level of one cable over a window of three days with the default limits.
    void singleLevel_data() {
        QTest::addColumn<double>("days");  // span of the readings
        QTest::addColumn<double>("hours"); // between two readings
        QTest::addColumn<double>("rate");  // °C per day
        QTest::addColumn<double>("swing"); // daily swing, °C either way
        QTest::addColumn<bool>("judged");  // enough readings for a line
        QTest::addColumn<bool>("warming");
        QTest::newRow("steady 0.6 a day") << 5.0 << 6.0 << 0.6 << 0.0 << true << true;
        QTest::newRow("steady 0.3 a day") << 5.0 << 6.0 << 0.3 << 0.0 << true << false;
        QTest::newRow("0.6 a day under a daily swing of 2")
            << 5.0 << 6.0 << 0.6 << 2.0 << true << true;
        QTest::newRow("daily swing of 2 alone") << 10.0 << 6.0 << 0.0 << 2.0 << true << false;
        // Two days of readings only, ending in the warm afternoon: a straight line alone
        // would climb 0.9 °C a day.
        QTest::newRow("daily swing of 2 over two days")
            << 1.75 << 3.0 << 0.0 << 2.0 << true << false;
        QTest::newRow("0.3 a day under a swing of 3") << 5.0 << 2.0 << 0.3 << 3.0 << true << false;
        // Read at one hour of the day: no daily cycle to tell apart, the line alone.
        QTest::newRow("once a day, 0.6 a day") << 5.0 << 24.0 << 0.6 << 0.0 << true << true;
        QTest::newRow("cooling 0.6 a day") << 5.0 << 6.0 << -0.6 << 0.0 << true << false;
        // Fast, but over 1.5 days the line climbs 0.9 °C: short of the least rise.
        QTest::newRow("0.6 a day for a day and a half")
            << 1.5 << 6.0 << 0.6 << 0.0 << true << false;
        QTest::newRow("two readings only") << 1.0 << 24.0 << 5.0 << 0.0 << false << false;
        QTest::newRow("three readings on one day") << 0.4 << 4.0 << 9.0 << 0.0 << false << false;
    }
    void singleLevel() {
        QFETCH(double, days);
        QFETCH(double, hours);
        QFETCH(double, rate);
        QFETCH(double, swing);
        QFETCH(bool, judged);
        QFETCH(bool, warming);
        std::vector<RecordRow> rows;
        AddSeries(rows, 7, 1, days, hours, Warming({1}, rate, swing));
        const std::vector<LevelTrend> trends = LevelTrends(rows, WatchThresholds{});
        const LevelTrend* t = Trend(trends, 7, 1);
        QCOMPARE(t != nullptr, judged);
        if (t)
            QVERIFY2(std::abs(t->rate - rate) < 1e-6, qPrintable(QString::number(t->rate)));
        const WatchResult result = FindSelfHeating(rows, WatchThresholds{});
        QCOMPARE(result.findings.size(), size_t(warming ? 1 : 0));
        if (warming) {
            const Finding& f = result.findings.front();
            QCOMPARE(f.kind, FindingKind::Nest);
            QCOMPARE(f.Suspensions(), std::vector<int>{7});
            QCOMPARE(f.Levels(), std::vector<int>{1});
            QVERIFY(f.rise >= 1.0);
            QCOMPARE(f.last.ToDateTime(),
                     rows.back().Date().startOfDay().addSecs(rows.back().seconds));
        }
    }

    // Only the last days count: an old jump followed by calm days is no warming, and the
    // window is measured from each cable's own newest record.
    void windowIsTheLastDaysOfEachCable() {
        std::vector<RecordRow> rows;
        // Cable 1 warmed fast for a week, then stayed flat for four days.
        AddSeries(rows, 1, 1, 11, 6, [](int, double d) { return d < 7 ? 10 + 2 * d : 24.0; });
        // Cable 2 stopped reporting a fortnight ago, while it warmed.
        AddSeries(rows, 2, 1, 5, 6, Warming({1}, 0.8), -20);
        const WatchResult result = FindSelfHeating(rows, WatchThresholds{});
        QCOMPARE(result.findings.size(), size_t(1));
        QCOMPARE(result.findings.front().Suspensions(), std::vector<int>{2});
        QCOMPARE(result.findings.front().last.day, int(kFirstDay.toJulianDay() - 15));
        QVERIFY(result.hasWindow);
        QCOMPARE(result.windowEnd.day, int(kFirstDay.toJulianDay() + 11));

        // A longer window reaches back into cable 1's warm week.
        WatchThresholds week;
        week.days = 10;
        const WatchResult longer = FindSelfHeating(rows, week);
        QCOMPARE(longer.findings.size(), size_t(2));
    }

    // Empty readings are skipped, and days without readings leave the slope as it is.
    void absentValuesAndGaps_data() {
        QTest::addColumn<int>("pattern");
        QTest::newRow("every other reading empty") << 0;
        QTest::newRow("a day without readings") << 1;
        QTest::newRow("only the first and the last day") << 2;
    }
    void absentValuesAndGaps() {
        QFETCH(int, pattern);
        std::vector<RecordRow> rows;
        AddSeries(rows, 3, 2, 6, 4, [pattern](int level, double d) {
            const int reading = static_cast<int>(std::lround(d * 6));
            const double day = std::floor(d);
            if (level == 2)
                return std::nan(""); // a sensor that never answers
            if (pattern == 0 && reading % 2 == 1)
                return std::nan("");
            if (pattern == 1 && day == 4)
                return std::nan("");
            if (pattern == 2 && day != 3 && day != 6)
                return std::nan("");
            return 8.0 + 0.7 * d;
        });
        const std::vector<LevelTrend> trends = LevelTrends(rows, WatchThresholds{});
        QVERIFY(!Trend(trends, 3, 2));
        const LevelTrend* t = Trend(trends, 3, 1);
        QVERIFY(t);
        QVERIFY2(std::abs(t->rate - 0.7) < 1e-6, qPrintable(QString::number(t->rate)));
        QCOMPARE(t->latest, 8.0 + 0.7 * 6);
        QVERIFY(t->warming);
        const WatchResult result = FindSelfHeating(rows, WatchThresholds{});
        QCOMPARE(result.findings.size(), size_t(1));
        QCOMPARE(result.findings.front().Levels(), std::vector<int>{1});
    }

    // How warming levels are grouped.
    void grouping_data() {
        QTest::addColumn<QList<QList<int>>>("warm"); // per cable 1, 2, ...: its warming levels
        QTest::addColumn<int>("levels");             // levels of every cable
        QTest::addColumn<QStringList>("findings");   // kind: cables / levels
        QTest::newRow("one level")
            << QList<QList<int>>{{5}, {}, {}} << 8 << QStringList{"гнездо: 1 / 5"};
        QTest::newRow("neighbouring levels")
            << QList<QList<int>>{{4, 5, 6}, {}, {}} << 12 << QStringList{"гнездо: 1 / 4–6"};
        QTest::newRow("a cool level between") << QList<QList<int>>{{2, 4}, {}, {}} << 8
                                              << QStringList{"гнездо: 1 / 2", "гнездо: 1 / 4"};
        QTest::newRow("layer across three cables")
            << QList<QList<int>>{{5}, {5}, {5}} << 8 << QStringList{"слой: 1, 2, 3 / 5"};
        QTest::newRow("same level on two cables is two nests")
            << QList<QList<int>>{{5}, {}, {5}} << 8
            << QStringList{"гнездо: 1 / 5", "гнездо: 3 / 5"};
        QTest::newRow("layer and the nest beside it")
            << QList<QList<int>>{{5, 6}, {5}, {5}, {}} << 8
            << QStringList{"слой: 1, 2, 3 / 5", "гнездо: 1 / 6"};
        QTest::newRow("most of a cable") << QList<QList<int>>{{1, 2, 3, 5, 6}, {}, {}} << 8
                                         << QStringList{"подвеска: 1 / 1–3, 5–6"};
        QTest::newRow("half a cable is a nest")
            << QList<QList<int>>{{1, 2, 3, 4}, {}, {}} << 8 << QStringList{"гнездо: 1 / 1–4"};
        QTest::newRow("two of three sensors is a nest")
            << QList<QList<int>>{{1, 2}, {}, {}} << 3 << QStringList{"гнездо: 1 / 1–2"};
    }
    void grouping() {
        QFETCH(QList<QList<int>>, warm);
        QFETCH(int, levels);
        QFETCH(QStringList, findings);
        std::vector<RecordRow> rows;
        for (int cable = 1; cable <= warm.size(); ++cable) {
            const QList<int>& w = warm[cable - 1];
            AddSeries(rows, cable, levels, 4, 6,
                      Warming(std::vector<int>(w.begin(), w.end()), 0.8));
        }
        const WatchResult result = FindSelfHeating(rows, WatchThresholds{});
        QStringList got;
        for (const Finding& f : result.findings)
            got << KindText(f.kind) + ": " + SuspensionsText(f) + " / " + LevelsText(f);
        got.sort();
        findings.sort();
        QCOMPARE(got, findings);
    }

    // A dead sensor between two warming ones does not part the nest.
    void deadSensorInsideANest() {
        std::vector<RecordRow> rows;
        AddSeries(rows, 4, 8, 4, 6, [](int level, double d) {
            if (level == 5)
                return std::nan("");
            return level == 4 || level == 6 ? 9 + 0.9 * d : 9.0;
        });
        const WatchResult result = FindSelfHeating(rows, WatchThresholds{});
        QCOMPARE(result.findings.size(), size_t(1));
        QCOMPARE(result.findings.front().Levels(), (std::vector<int>{4, 6}));
    }

    void worstFirst() {
        std::vector<RecordRow> rows;
        AddSeries(rows, 1, 4, 4, 6, Warming({2}, 0.7));
        AddSeries(rows, 2, 4, 4, 6, Warming({3}, 1.5));
        AddSeries(rows, 3, 4, 4, 6, Warming({1}, 1.1));
        const WatchResult result = FindSelfHeating(rows, WatchThresholds{});
        QCOMPARE(result.findings.size(), size_t(3));
        QCOMPARE(result.findings[0].worstSuspension, 2);
        QCOMPARE(result.findings[0].worstLevel, 3);
        QCOMPARE(result.findings[1].worstSuspension, 3);
        QCOMPARE(result.findings[2].worstSuspension, 1);
        QVERIFY(std::abs(result.findings[0].rate - 1.5) < 1e-6);
        QVERIFY(std::abs(result.findings[0].rise - 4.5) < 1e-6); // 1.5 °C a day over 3 days
        QVERIFY(std::abs(result.findings[0].latest - (12 + 1.5 * 4)) < 1e-6);
    }

    // The simulated logger's cables follow a daily cycle with noise: no warming in them.
    void simulatedDailyCycleGivesNoFinding_data() {
        QTest::addColumn<uint>("seed");
        QTest::addColumn<int>("interval");
        for (uint seed : {1u, 7u, 42u, 1234u}) {
            for (int interval : {60, 180, 360})
                QTest::addRow("seed %u every %d min", seed, interval) << seed << interval;
        }
    }
    void simulatedDailyCycleGivesNoFinding() {
        QFETCH(uint, seed);
        QFETCH(int, interval);
        sim::ImageOptions options;
        options.seed = seed;
        options.end = QDateTime(QDate(2026, 12, 14), QTime(13, 5));
        options.intervalMinutes = interval;
        options.records = 511;
        options.warmingSpot = false;
        const std::vector<RecordRow> rows = SimulatedRows(options);
        QVERIFY(rows.size() > 400);
        const WatchResult result = FindSelfHeating(rows, WatchThresholds{});
        QVERIFY(result.levelsJudged > 10);
        QVERIFY2(result.findings.empty(),
                 qPrintable(result.findings.empty() ? QString()
                                                    : SuspensionsText(result.findings.front())));
    }

    // The simulated logger's slowly warming spot is a nest on its cable, at its level, in
    // the memories of many seeds (cables of 3 to 24 sensors).
    void simulatedWarmingSpotIsANest_data() {
        QTest::addColumn<uint>("seed");
        for (uint seed = 1; seed < 40; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }
    void simulatedWarmingSpotIsANest() {
        QFETCH(uint, seed);
        sim::ImageOptions options;
        options.seed = seed;
        options.end = QDateTime(QDate(2026, 12, 14), QTime(13, 5));
        // 480 records of 5 cables every 2 hours: 8 days, in which the spot gains 6 to 12 °C.
        options.intervalMinutes = 120;
        const sim::MeasurementPlan plan(options);
        QVERIFY(plan.WarmingSuspension() > 0);
        const std::vector<RecordRow> rows = SimulatedRows(options);
        const WatchResult result = FindSelfHeating(rows, WatchThresholds{});
        QVERIFY(!result.findings.empty());
        const Finding& f = result.findings.front();
        int judged = 0;
        for (const LevelTrend& l : LevelTrends(rows, WatchThresholds{}))
            judged += l.suspension == plan.WarmingSuspension();
        // The spot warms its neighbours at half its rate: on a short cable that is most of
        // it, and the whole cable is the finding.
        const int warming = static_cast<int>(f.levels.size());
        QCOMPARE(f.kind, warming >= 3 && 2 * warming > judged ? FindingKind::Suspension
                                                              : FindingKind::Nest);
        if (judged >= 6)
            QCOMPARE(f.kind, FindingKind::Nest);
        QCOMPARE(f.Suspensions(), std::vector<int>{plan.WarmingSuspension()});
        const std::vector<int> levels = f.Levels();
        QVERIFY(std::find(levels.begin(), levels.end(), plan.WarmingLevel()) != levels.end());
        for (int l : levels)
            QVERIFY(std::abs(l - plan.WarmingLevel()) <= 1);
        // Nothing else in the memory warms.
        QCOMPARE(result.findings.size(), size_t(1));
    }

    // The window and the two limits are read from the settings file's own section.
    void thresholdsComeFromTheSettings() {
        QTemporaryDir dir;
        QFile ini(dir.filePath("ROF2.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[SelfHeating]\nWatchDays=5\nWatchRate=0,2\nWatchRise=0.5\n");
        ini.close();
        Settings settings(dir.path());
        settings.load();
        const WatchThresholds t = WatchThresholds::FromSettings(settings);
        QCOMPARE(t.days, 5);
        QCOMPARE(t.rate, 0.2);
        QCOMPARE(t.rise, 0.5);

        std::vector<RecordRow> rows;
        AddSeries(rows, 1, 1, 6, 6, Warming({1}, 0.3));
        QVERIFY(FindSelfHeating(rows, WatchThresholds{}).findings.empty());
        const WatchResult result = FindSelfHeating(rows, t);
        QCOMPARE(result.findings.size(), size_t(1));
        // Five days back from the newest reading, every 6 hours: 21 readings.
        QCOMPARE(result.findings.front().levels.front().count, 21);
        QCOMPARE(ThresholdsText(t), QString("окно 5 сут., порог 0.2 °C/сут., подъём от 0.5 °C"));
    }

    void seriesOfAFindingAreItsWindow() {
        std::vector<RecordRow> rows;
        AddSeries(rows, 1, 6, 6, 6, Warming({3, 4}, 0.9));
        const WatchResult result = FindSelfHeating(rows, WatchThresholds{});
        QCOMPARE(result.findings.size(), size_t(1));
        const std::vector<LevelSeries> series =
            FindingSeries(rows, result.findings.front(), WatchThresholds{});
        QCOMPARE(series.size(), size_t(2));
        QCOMPARE(series[0].level, 3);
        QCOMPARE(series[1].level, 4);
        QCOMPARE(series[0].at.size(), size_t(13)); // 3 days every 6 hours, both ends
        QCOMPARE(series[0].at.front(), result.findings.front().first);
        QCOMPARE(series[0].value.back(), 12 + 0.9 * 6);
        QVERIFY(std::is_sorted(series[0].at.begin(), series[0].at.end()));
    }

    // What the command-line tool prints: a line per finding, or JSON a script reads.
    void reportTextAndJson() {
        std::vector<RecordRow> rows;
        AddSeries(rows, 2, 6, 4, 6, Warming({3, 4}, 1.2));
        AddSeries(rows, 5, 4, 4, 6, Warming({1}, 0.7));
        const WatchResult result = FindSelfHeating(rows, WatchThresholds{});
        const QStringList lines = WatchReportText(result).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QString("Записи с 02.11.2026 00:00 по 05.11.2026 00:00; окно 3 сут., "
                                   "порог 0.5 °C/сут., подъём от 1.0 °C."));
        QVERIFY(lines[1].startsWith("Вид"));
        QVERIFY(lines[2].startsWith("гнездо    2            3–4            1.20     3.6   16.8"));
        QVERIFY(lines[3].startsWith("гнездо    5            1"));

        QJsonParseError error;
        const QJsonDocument doc =
            QJsonDocument::fromJson(QJsonDocument(WatchReportJson(result)).toJson(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject window = doc.object()["window"].toObject();
        QCOMPARE(window["days"].toInt(), 3);
        QCOMPARE(window["rate"].toDouble(), 0.5);
        QCOMPARE(window["to"].toString(), QString("2026-11-05T00:00:00"));
        const QJsonArray findings = doc.object()["findings"].toArray();
        QCOMPARE(findings.size(), 2);
        const QJsonObject worst = findings[0].toObject();
        QCOMPARE(worst["kind"].toString(), QString("nest"));
        QCOMPARE(worst["kindText"].toString(), QString("гнездо"));
        QCOMPARE(worst["suspensions"].toArray(), QJsonArray{2});
        QCOMPARE(worst["levels"].toArray(), (QJsonArray{3, 4}));
        QCOMPARE(worst["rate"].toDouble(), 1.2);
        QCOMPARE(worst["rise"].toDouble(), 3.6);
        QCOMPARE(worst["first"].toString(), QString("2026-11-02T00:00:00"));

        const WatchResult none = FindSelfHeating({}, WatchThresholds{});
        QCOMPARE(WatchReportText(none),
                 QString("Записей нет; окно 3 сут., порог 0.5 °C/сут., подъём от 1.0 °C.\n"
                         "Самосогревания не найдено.\n"));
        const QJsonDocument empty(WatchReportJson(none));
        QCOMPARE(empty.object()["findings"].toArray().size(), 0);
        QVERIFY(!empty.object()["window"].toObject().contains("from"));
    }

    void emptyTableHasNoWindow() {
        const WatchResult result = FindSelfHeating({}, WatchThresholds{});
        QVERIFY(!result.hasWindow);
        QVERIFY(result.findings.empty());
        QCOMPARE(result.levelsJudged, 0);
    }
};

QTEST_GUILESS_MAIN(TestSelfHeating)
#include "tst_selfheating.moc"
