// The demo logger kept in the data folder between runs: a restart brings only
// what the logger measured meanwhile, its clock and cleared memory survive, and
// a damaged file gives way to a fresh logger with a word in the log.
#include "database/recordimport.h"
#include "database/rof2store.h"
#include "device/recordblock.h"
#include "device/usblink.h"
#include "simulator/demologger.h"
#include "simulator/simulatedbackend.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using namespace rof2;
using namespace rof2::sim;

namespace {

const QDateTime kFirstStart(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC);

// One start of the demo mode over a data folder, as the program makes it:
// the kept logger (or a fresh one ten minutes past its last record) on the
// simulated bus, the link open to it.
struct DemoRun {
    QDateTime now;
    LoggerModel model{[this] { return now; }};
    DemoLogger demo;
    SimulatedBackend backend;
    UsbLink link{&backend};
    QStringList log;

    DemoRun(const QString& dir, const QDateTime& at)
        : now(at), demo(model, dir + QLatin1Char('/') + DemoLogger::kFileName) {
        ImageOptions fresh;
        fresh.end = now.addSecs(-600);
        log = demo.Start(fresh);
        SimulatedDeviceInfo info;
        info.model = &model;
        backend.AddDevice(info);
        link.UsbEnabled = true;
        link.UsbOpen(nullptr, nullptr, nullptr);
    }
    int Import(Rof2Store& store) {
        RecordImport import(link, store);
        return import.Run(ImportSettings{}, nullptr).newRecords;
    }
};

int RecordsIn(const LoggerModel& m) {
    int n = 0;
    for (int i = 0; i < kBlockCount; ++i) {
        const auto at = kFirstBlockAddress + static_cast<size_t>(i) * kBlockSize;
        if (DecodeBlock(std::span(m.Memory()).subspan(at, kBlockSize), kBlockSize).status ==
            BlockStatus::Ok)
            ++n;
    }
    return n;
}

} // namespace

class TestDemoLogger : public QObject {
    Q_OBJECT
private slots:
    void restartImportsOnlyWhatWasMeasuredMeanwhile_data() {
        QTest::addColumn<qint64>("secondsLater");
        QTest::addColumn<int>("newRecords");
        // The fresh logger's newest record is ten minutes before the first start;
        // its rounds of five suspensions, one minute apart, come every six hours.
        const qint64 nextRound = (360 - 4 - 10) * 60;
        QTest::newRow("a minute later") << qint64(60) << 0;
        QTest::newRow("just before the next round") << nextRound - 1 << 0;
        QTest::newRow("the next round begins") << nextRound << 1;
        QTest::newRow("the next round is over") << nextRound + 4 * 60 << 5;
        QTest::newRow("two rounds later") << nextRound + (360 + 4) * 60 << 10;
        // The memory holds 511 blocks: a year's rounds have overwritten all of it.
        QTest::newRow("a year later") << qint64(365) * 86400 << kBlockCount;
    }
    void restartImportsOnlyWhatWasMeasuredMeanwhile() {
        QFETCH(qint64, secondsLater);
        QFETCH(int, newRecords);
        QTemporaryDir dir;
        Rof2Store store;
        QVERIFY2(store.Open(dir.path()), qPrintable(store.ErrorText()));
        {
            DemoRun first(dir.path(), kFirstStart);
            QVERIFY(first.log.isEmpty());
            QVERIFY(first.link.Connected);
            QCOMPARE(first.Import(store), 480);
            QString error;
            QVERIFY2(first.demo.Save(&error), qPrintable(error));
        }
        {
            DemoRun second(dir.path(), kFirstStart.addSecs(secondsLater));
            QVERIFY(second.log.isEmpty());
            QCOMPARE(second.Import(store), newRecords);
            QVERIFY(second.demo.Save());
        }
        // A third start at the same moment finds nothing new either.
        DemoRun third(dir.path(), kFirstStart.addSecs(secondsLater));
        QCOMPARE(third.Import(store), 0);
    }

    void newRecordsFollowTheKeptOnes() {
        QTemporaryDir dir;
        std::vector<RecordBlock> before;
        {
            DemoRun first(dir.path(), kFirstStart);
            QVERIFY(first.demo.Save());
            for (int i = 0; i < kBlockCount; ++i) {
                const auto at = kFirstBlockAddress + static_cast<size_t>(i) * kBlockSize;
                const auto r =
                    DecodeBlock(std::span(first.model.Memory()).subspan(at, kBlockSize), 64);
                if (r.status == BlockStatus::Ok)
                    before.push_back(r.record);
            }
        }
        QCOMPARE(before.size(), size_t(480));
        DemoRun second(dir.path(), kFirstStart.addDays(1));
        // Four rounds in a day: 20 records after the 480 (and the 4 erased blocks).
        QCOMPARE(RecordsIn(second.model), 500);
        const auto at = kFirstBlockAddress + static_cast<size_t>(484) * kBlockSize;
        const auto next = DecodeBlock(std::span(second.model.Memory()).subspan(at, 64), 64);
        QCOMPARE(next.status, BlockStatus::Ok);
        QCOMPARE(next.record.recN, before.back().recN + 1);
        // The same suspensions go on being measured, in the same order.
        QCOMPARE(next.record.podvN, before[before.size() - 5].podvN);
        QCOMPARE(next.record.sensCnt, before[before.size() - 5].sensCnt);
    }

    void clockAndClearedMemorySurvive() {
        QTemporaryDir dir;
        {
            DemoRun first(dir.path(), kFirstStart);
            first.model.SetDeviceTime(kFirstStart.addDays(-1));
            first.model.SetCorrection(5);
            first.model.ClearMemory();
            QVERIFY(first.demo.Save());
        }
        DemoRun second(dir.path(), kFirstStart.addSecs(3600));
        QVERIFY(second.log.isEmpty());
        QCOMPARE(second.model.Correction(), int8_t(5));
        // The logger's clock went on counting, at its own rate, while the program was off.
        const qint64 ms = second.model.DeviceTime().msecsTo(kFirstStart.addDays(-1).addSecs(3600));
        QVERIFY2(std::abs(ms) < 100, qPrintable(QString::number(ms)));
        // Set back a day, it has not come to its next round yet: the memory stays empty.
        QCOMPARE(RecordsIn(second.model), 0);
        // Once its own clock has passed the round, it measures it.
        DemoRun later(dir.path(), kFirstStart.addSecs(86400 + (360 - 4 - 10 + 5) * 60));
        QCOMPARE(RecordsIn(later.model), 5);
    }

    void unusableFileGivesAFreshLogger_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("empty") << "empty";
        QTest::newRow("another program's file") << "foreign";
        QTest::newRow("cut short") << "truncated";
        QTest::newRow("a memory byte changed") << "flipped";
        QTest::newRow("a byte more") << "longer";
    }
    void unusableFileGivesAFreshLogger() {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString path = dir.filePath(DemoLogger::kFileName);
        {
            DemoRun first(dir.path(), kFirstStart);
            first.model.ClearMemory(); // what a used file would hold
            QVERIFY(first.demo.Save());
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray data = f.readAll();
        f.close();
        if (damage == "empty")
            data.clear();
        else if (damage == "foreign")
            data = "SQLite format 3" + QByteArray(40000, '\0');
        else if (damage == "truncated")
            data.chop(100);
        else if (damage == "flipped")
            data[20000] = static_cast<char>(data[20000] ^ 0x01);
        else
            data.append('\0');
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(data), data.size());
        f.close();

        DemoRun second(dir.path(), kFirstStart.addSecs(60));
        QCOMPARE(second.log.size(), 1);
        QVERIFY(second.log[0].contains(path));
        QVERIFY(second.log[0].contains(QStringLiteral("создан новый образ памяти")));
        QCOMPARE(RecordsIn(second.model), 480);
        // Saved again, the file is whole and used as it is.
        QVERIFY(second.demo.Save());
        DemoRun third(dir.path(), kFirstStart.addSecs(120));
        QVERIFY(third.log.isEmpty());
        QCOMPARE(third.model.Memory(), second.model.Memory());
    }

    void saveIntoAMissingFolderFailsAndWritesNothing() {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("no-such-folder"));
        LoggerModel model;
        DemoLogger demo(model, missing + QLatin1Char('/') + DemoLogger::kFileName);
        demo.Start(ImageOptions{});
        QString error;
        QVERIFY(!demo.Save(&error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(missing));
    }

    void savedFileIsTheOwnersAlone() {
        // Beside the database, and as private as it, whatever the umask allows.
        QTemporaryDir dir;
        const mode_t old = ::umask(0);
        LoggerModel model;
        DemoLogger demo(model, dir.filePath(DemoLogger::kFileName));
        demo.Start(ImageOptions{});
        QString error;
        const bool saved = demo.Save(&error);
        ::umask(old);
        QVERIFY2(saved, qPrintable(error));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(dir.filePath(DemoLogger::kFileName)).constData(), &st),
                 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }
};

QTEST_GUILESS_MAIN(TestDemoLogger)
#include "tst_demologger.moc"
