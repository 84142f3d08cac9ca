// rof2ctl watch as a process, the way a daily job runs it: the findings of a store that
// holds a warming nest, the exit codes a script tells apart, JSON that parses, the limits
// from the settings file and from the options.
#include "ctlprocess.h"

#include "common/warmingseries.h"
#include "database/rof2store.h"
#include "device/qdevicetime.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace rof2;
using rof2::test::CtlRun;

namespace {

// The rows into a store in `dir`, through the store's own writer.
bool Store(const QString& dir, const std::vector<RecordRow>& rows) {
    // All rows go in through one Begin/Commit pair. A row that InsertRecord does not report as
    // Inserted makes the function return false before Commit is reached.
    Rof2Store store;
    if (!store.Open(dir))
        return false;
    store.Begin();
    for (const RecordRow& row : rows) {
        RecordBlock r;
        // The time is midnight of the row's date plus row.seconds. For example, seconds = 3600
        // becomes 01:00 of that date, converted to the logger's time format.
        r.dateTime = ToDeviceDateTime(QDateTime(row.Date(), QTime(0, 0)).addSecs(row.seconds));
        r.recN = static_cast<uint32_t>(row.recN);
        r.podvN = row.podvN;
        r.sensCnt = row.sensCnt;
        r.tDev = 18.0;
        // Only the first sensCnt levels are copied, and only those that hold a value. The other
        // levels keep RecordBlock's defaults.
        for (int l = 0; l < row.sensCnt; ++l) {
            if (HasValue(row.t[static_cast<size_t>(l)]))
                r.t[static_cast<size_t>(l)] = row.t[static_cast<size_t>(l)];
        }
        if (store.InsertRecord(r) != Rof2Store::InsertResult::Inserted)
            return false;
    }
    return store.Commit();
}

// Cable 4 warms 0.8 °C a day at levels 2 and 3; cable 6 stays at 12 °C.
std::vector<RecordRow> NestRows() {
    std::vector<RecordRow> rows;
    test::AddSeries(rows, 4, 5, 5, 6, test::Warming({2, 3}, 0.8));
    test::AddSeries(rows, 6, 5, 5, 6, test::Warming({}, 0));
    // Rows are numbered 1, 2, … across both series together, so each row has its own record
    // number.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].recN = static_cast<int32_t>(i + 1);
    return rows;
}

} // namespace

class TestRof2ctlWatch : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    QProcessEnvironment env_;
    // Held by pointer so that init() can give every test a new, empty folder. Resetting the
    // pointer deletes the previous QTemporaryDir, which removes its folder.
    std::unique_ptr<QTemporaryDir> data_;

    // The items are prepended in reverse order, so the final command line reads "--data-dir
    // <folder> watch <args>".
    CtlRun Watch(QStringList args) {
        args.prepend(QStringLiteral("watch"));
        args.prepend(data_->path());
        args.prepend(QStringLiteral("--data-dir"));
        return test::RunCtl(args, env_);
    }
    void WriteIni(const QByteArray& text) {
        QFile f(QDir(data_->path()).filePath(QStringLiteral("ROF2.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

private slots:
    // One installation file serves all tests, while each test gets its own data folder through
    // --data-dir.
    void initTestCase() {
        QVERIFY(home_.isValid());
        const QString ini = QDir(home_.path()).filePath(QStringLiteral("install.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Install]\nServiceAccessCode=x-code\nTablePassword=x\n");
        f.close();
        env_ = test::CtlEnvironment(home_.path(), ini);
    }
    void init() {
        data_ = std::make_unique<QTemporaryDir>();
        QVERIFY(data_->isValid());
    }

    // Exit code 10 means findings, kept apart from 0 (none found) and from the error codes. Only
    // cable 4 is reported, and its 2.4 matches 0.8 °C a day over the 3-day window.
    void findingsGiveTheirOwnExitCode() {
        QVERIFY(Store(data_->path(), NestRows()));
        const CtlRun r = Watch({});
        QVERIFY2(r.exitCode == 10, qPrintable(r.Describe()));
        const QStringList lines = r.Out().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QString("Записи с 03.11.2026 00:00 по 06.11.2026 00:00; окно 3 сут., "
                                   "порог 0.5 °C/сут., подъём от 1.0 °C."));
        QVERIFY2(lines[2].startsWith("гнездо    4            2–3            0.80     2.4"),
                 qPrintable(lines[2]));
        QVERIFY(r.err.isEmpty());
    }

    void json() {
        QVERIFY(Store(data_->path(), NestRows()));
        const CtlRun r = Watch({"--json"});
        // Findings are not an error: the JSON says ok true while carrying exit code 10.
        QVERIFY2(r.exitCode == 10, qPrintable(r.Describe()));
        QJsonParseError error;
        const QJsonObject o = r.Json(&error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(o["command"].toString(), QString("watch"));
        QCOMPARE(o["ok"].toBool(), true);
        QCOMPARE(o["count"].toInt(), 1);
        QCOMPARE(o["exitCode"].toInt(), 10);
        const QJsonObject f = o["findings"].toArray().at(0).toObject();
        QCOMPARE(f["kind"].toString(), QString("nest"));
        // Cable 6 stays flat, so only cable 4 appears among the findings.
        QCOMPARE(f["suspensions"].toArray(), QJsonArray{4});
        QCOMPARE(f["levels"].toArray(), (QJsonArray{2, 3}));
        QCOMPARE(f["rate"].toDouble(), 0.8);
        QCOMPARE(o["window"].toObject()["to"].toString(), QString("2026-11-06T00:00:00"));
    }

    // The limits: the settings file's section, then the options over it.
    void limits_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("limits");
        QTest::newRow("defaults") << QByteArray() << QStringList{} << 10
                                  << "окно 3 сут., порог 0.5 °C/сут., подъём от 1.0 °C";
        // A threshold of 0.9 lies above cable 4's rate of 0.8, so nothing is found and the exit
        // code is 0.
        QTest::newRow("threshold above the rate")
            << QByteArray() << QStringList{"--threshold", "0.9"} << 0
            << "окно 3 сут., порог 0.9 °C/сут., подъём от 1.0 °C";
        // A decimal comma is accepted and read as 0.7, below 0.8, so cable 4 is still reported.
        QTest::newRow("threshold with a comma")
            << QByteArray() << QStringList{"--threshold=0,7"} << 10
            << "окно 3 сут., порог 0.7 °C/сут., подъём от 1.0 °C";
        // One day of 0.8 °C a day climbs 0.8 °C: short of the least rise.
        QTest::newRow("one day") << QByteArray() << QStringList{"--days", "1"} << 0
                                 << "окно 1 сут., порог 0.5 °C/сут., подъём от 1.0 °C";
        // The file's rate of 1.5 lies above 0.8, so nothing is found, even with the lower rise of
        // 0.5.
        QTest::newRow("settings file")
            << QByteArray("[SelfHeating]\nWatchDays=5\nWatchRate=1.5\nWatchRise=0.5\n")
            << QStringList{} << 0 << "окно 5 сут., порог 1.5 °C/сут., подъём от 0.5 °C";
        // The options replace the window and the threshold, while WatchRise 0.5 still comes from
        // the file. Over 2 days at 0.8 °C a day the rise is 1.6, above 0.5, and the rate of 0.8 is
        // above the threshold of 0.6, so cable 4 is reported.
        QTest::newRow("option over the settings file")
            << QByteArray("[SelfHeating]\nWatchDays=5\nWatchRate=1.5\nWatchRise=0.5\n")
            << QStringList{"--threshold", "0.6", "--days", "2"} << 10
            << "окно 2 сут., порог 0.6 °C/сут., подъём от 0.5 °C";
    }
    void limits() {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, limits);
        QVERIFY(Store(data_->path(), NestRows()));
        if (!ini.isEmpty())
            WriteIni(ini);
        const CtlRun r = Watch(args);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.Describe()));
        QVERIFY2(r.Out().contains(limits), qPrintable(r.Describe()));
        if (exitCode == 0)
            QVERIFY(r.Out().endsWith("Самосогревания не найдено.\n"));
        // rof2ctl never writes the settings file.
        QCOMPARE(QFile::exists(QDir(data_->path()).filePath("ROF2.ini")), !ini.isEmpty());
    }

    void noFindings() {
        std::vector<RecordRow> rows;
        // A single cable with no warming levels gives the store data but no finding.
        test::AddSeries(rows, 1, 4, 6, 3, test::Warming({}, 0, 2.0));
        QVERIFY(Store(data_->path(), rows));
        const CtlRun r = Watch({});
        QVERIFY2(r.exitCode == 0, qPrintable(r.Describe()));
        QVERIFY(r.Out().endsWith("Самосогревания не найдено.\n"));
    }

    void badOptionsAreRefused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // Each bad value exits with code 2 and a message that names the value or its allowed
        // range. "1e3" is refused even though it is a valid floating-point literal.
        QTest::newRow("days not a number") << QStringList{"--days", "три"} << "окно «три»";
        QTest::newRow("days zero") << QStringList{"--days", "0"} << "от 1 до 30";
        QTest::newRow("days too many") << QStringList{"--days", "31"} << "от 1 до 30";
        QTest::newRow("threshold not a number") << QStringList{"--threshold", "1e3"} << "порог";
        QTest::newRow("threshold zero") << QStringList{"--threshold", "0"} << "от 0.1 до 10.0";
        QTest::newRow("threshold without value") << QStringList{"--threshold"} << "--threshold";
        QTest::newRow("unknown option") << QStringList{"--fast"} << "--fast";
    }
    void badOptionsAreRefused() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QVERIFY(Store(data_->path(), NestRows()));
        const CtlRun r = Watch(args);
        QVERIFY2(r.exitCode == 2, qPrintable(r.Describe()));
        QVERIFY2(r.Err().contains(message), qPrintable(r.Describe()));
        // A refused option prints nothing on stdout, so a script reading stdout gets no partial
        // report.
        QVERIFY(r.out.isEmpty());
    }

    void missingDatabaseIsNoEmptyAnswer() {
        // A fresh folder has no database. That gives exit code 5 and an empty stdout, not an empty
        // list of findings with exit code 0.
        const CtlRun r = Watch({});
        QVERIFY2(r.exitCode == 5, qPrintable(r.Describe()));
        QVERIFY(r.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRof2ctlWatch)
#include "tst_rof2ctl_watch.moc"
