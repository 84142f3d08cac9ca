// Timing of a full record import into a store that already holds 20,440
// records (trimming back to 20,440 included), and of opening such a store,
// against a baseline measured in the same run: the same 511 rows inserted by
// one prepared statement in one transaction plus one statement deleting the
// 511 oldest. The import's own work is its total minus the time the 511
// memory reads take over the simulated link alone.
//
// Then the window's way against the plain one: the same import with its
// exchanges on the exchange thread (the rows written on the calling thread, as
// the window does) beside the same exchanges and writes on one thread, with a
// logger that answers at once and with one that takes 1 ms an exchange, and the
// calling thread's longest stall meanwhile: the longest gap between two ticks of
// a 1 ms timer on it (on one thread that is the whole import).
//
//   build/bin/bench-import [runs] [folder]
#include "../common/fullimport.h"
#include "database/rof2store.h"
#include "database/schema.h"
#include "database/storedtime.h"
#include "device/qdevicetime.h"
#include "device/rof2lib.h"
#include "operations/devicesession.h"
#include "operations/importreader.h"
#include "simulator/loggermodel.h"
#include "simulator/memoryimage.h"
#include "simulator/simulatedbackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace rof2;
using namespace rof2::bench;

namespace {

// The 511 records of the logger, decoded once, for the baseline.
std::vector<RecordBlock> Records(const sim::LoggerModel& m) {
    std::vector<RecordBlock> out;
    for (int i = 0; i < kBlockCount; ++i) {
        const auto* b = m.Memory().data() + kFirstBlockAddress + i * kBlockSize;
        const BlockDecodeResult d =
            DecodeBlock(std::span<const uint8_t>(b, kBlockSize), kBlockSize);
        if (d.status == BlockStatus::Ok)
            out.push_back(d.record);
    }
    return out;
}

bool MakeTemplate(const QString& dir) {
    Rof2Store s;
    if (!s.Open(dir)) {
        std::fprintf(stderr, "%s\n", qPrintable(s.ErrorText()));
        return false;
    }
    return FillOlderRecords(s);
}

bool CopyTemplate(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QFile::remove(to + "/" + Rof2Store::kFileName);
    return QFile::copy(from + "/" + Rof2Store::kFileName, to + "/" + Rof2Store::kFileName);
}

// One prepared INSERT per row in one transaction, then one DELETE of the oldest.
double Baseline(Rof2Store& s, const std::vector<RecordBlock>& rows) {
    QSqlDatabase db = s.Database();
    QElapsedTimer t;
    t.start();
    db.transaction();
    QSqlQuery q(db);
    const QStringList columns = RecordColumns();
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    q.prepare(QStringLiteral("INSERT INTO ROF2 (%1) VALUES (%2)")
                  .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    for (const RecordBlock& r : rows) {
        q.bindValue(0, ToStoredDateTime(r.dateTime));
        q.bindValue(1, static_cast<qint64>(r.recN));
        q.bindValue(2, r.podvN);
        q.bindValue(3, r.sensCnt);
        q.bindValue(4, r.tDev ? QVariant(*r.tDev) : QVariant(QMetaType::fromType<double>()));
        for (int i = 0; i < kMaxLevels; ++i) {
            const auto& v = r.t[static_cast<size_t>(i)];
            q.bindValue(5 + i, v ? QVariant(*v) : QVariant(QMetaType::fromType<double>()));
        }
        if (!q.exec())
            std::fprintf(stderr, "baseline insert: %s\n", qPrintable(q.lastError().text()));
    }
    QSqlQuery del(db);
    del.prepare(QStringLiteral("DELETE FROM ROF2 WHERE (DateTime, RecN) IN (SELECT DateTime, RecN "
                               "FROM ROF2 ORDER BY DateTime, RecN LIMIT ?)"));
    del.bindValue(0, static_cast<qint64>(rows.size()));
    if (!del.exec())
        std::fprintf(stderr, "baseline delete: %s\n", qPrintable(del.lastError().text()));
    db.commit();
    return Ms(t);
}

// The longest gap between two ticks of a 1 ms timer on this thread, from Start
// to Stop; a little of the thread's own time before and after is included, so
// that a stall across the whole work shows.
class StallWatch {
public:
    StallWatch() {
        timer_.setInterval(1);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void Start() {
        longest_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
        Spin(20);
    }
    double Stop() {
        Spin(20);
        timer_.stop();
        return static_cast<double>(longest_) / 1e6;
    }

private:
    static void Spin(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

struct PathFigures {
    std::vector<double> time, stall;
};

// One import of the logger into a fresh copy of the template, its exchanges on
// the exchange thread or here.
bool ImportOnce(const QString& tpl, const QString& dir, int latencyMs, bool thread,
                PathFigures& out) {
    CopyTemplate(tpl, dir);
    FullLogger logger;
    logger.backend.latencyMs = latencyMs;
    DeviceSession session(&logger.backend, [] { return QDateTime::currentDateTime(); });
    session.Link().UsbEnabled = true;
    session.Link().UsbOpen();
    if (thread)
        session.StartExchangeThread();
    Rof2Store s;
    if (!session.Link().Connected || !s.Open(dir))
        return false;
    RecordWriter writer(s);
    ImportReader imp(session.Link(), writer);
    imp.SetExchangeRunner(session.Runner());
    ImportSettings settings;
    settings.maxRecords = kStored;
    StallWatch watch;
    watch.Start();
    QElapsedTimer t;
    t.start();
    const ImportResult r = imp.Run(settings);
    out.time.push_back(Ms(t));
    out.stall.push_back(watch.Stop());
    return r.committed && r.allBlocksRead && s.RecordCount() == kStored;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QTemporaryDir tmp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + "/bench-import-XXXXXX"
                               : QDir::tempPath() + "/bench-import-XXXXXX");
    const QString tpl = tmp.filePath("template");
    // The store opens only a folder that exists.
    if (!tmp.isValid() || !QDir().mkpath(tpl) || !MakeTemplate(tpl))
        return 1;

    std::vector<double> open, import, link, base;
    int newRecords = 0;
    qint64 trimmed = 0;
    for (int run = 0; run < runs; ++run) {
        const QString dir = tmp.filePath(QStringLiteral("run%1").arg(run));

        // Opening a store of 20,440 records, then the full import into it.
        CopyTemplate(tpl, dir);
        FullLogger logger;
        {
            Rof2Store s;
            QElapsedTimer t;
            t.start();
            if (!s.Open(dir)) {
                std::fprintf(stderr, "%s\n", qPrintable(s.ErrorText()));
                return 1;
            }
            open.push_back(Ms(t));
            RecordWriter writer(s);
            ImportReader imp(logger.link, writer);
            ImportSettings settings;
            settings.maxRecords = kStored;
            t.restart();
            const ImportResult r = imp.Run(settings);
            import.push_back(Ms(t));
            newRecords = r.newRecords;
            trimmed = r.trimmed;
            if (!r.committed || s.RecordCount() != kStored) {
                std::fprintf(stderr, "import did not end as expected\n");
                return 1;
            }
        }

        // The same 511 reads over the link alone.
        {
            QElapsedTimer t;
            t.start();
            for (uint32_t a = kFirstBlockAddress; a < kMemorySize; a += kBlockSize) {
                const MemoryRead read =
                    ReadMemory(logger.link, static_cast<uint16_t>(a), kBlockSize);
                if (read.code != kRcOk || read.received != kBlockSize) {
                    std::fprintf(stderr, "link read failed at %u\n", a);
                    return 1;
                }
            }
            link.push_back(Ms(t));
        }

        // The baseline on a fresh copy of the same store.
        CopyTemplate(tpl, dir);
        {
            Rof2Store s;
            if (!s.Open(dir))
                return 1;
            base.push_back(Baseline(s, Records(logger.model)));
            if (s.RecordCount() != kStored) {
                std::fprintf(stderr, "baseline did not end as expected\n");
                return 1;
            }
        }
    }

    // The window's way beside the plain one, at two speeds of the logger.
    const int kLatencies[] = {0, 1};
    PathFigures paths[2][2]; // [latency][thread]
    for (int run = 0; run < runs; ++run)
        for (int l = 0; l < 2; ++l)
            for (int thread = 0; thread < 2; ++thread)
                if (!ImportOnce(tpl, tmp.filePath(QStringLiteral("path%1").arg(run)), kLatencies[l],
                                thread == 1, paths[l][thread])) {
                    std::fprintf(stderr, "import through the %s did not end as expected\n",
                                 thread ? "exchange thread" : "calling thread");
                    return 1;
                }

    const double mImport = Median(import), mLink = Median(link), mBase = Median(base);
    const double own = mImport - mLink;
    std::printf("bench-import: %d runs, medians; store in %s\n", runs, qPrintable(tmp.path()));
    std::printf("  store opening, %d records:            %8.2f ms\n", kStored, Median(open));
    std::printf("  full import (511 blocks, %d new, %lld trimmed): %8.2f ms\n", newRecords,
                static_cast<long long>(trimmed), mImport);
    std::printf("    of which 511 reads over the link:   %8.2f ms\n", mLink);
    std::printf("    import's own work:                  %8.2f ms\n", own);
    std::printf("  baseline (511 prepared inserts + 1 delete, 1 transaction): %8.2f ms\n", mBase);
    std::printf("  ratio own work / baseline:            %8.2f (target <= 3)\n", own / mBase);
    std::printf("  ratio whole import / baseline:        %8.2f\n", mImport / mBase);
    for (int l = 0; l < 2; ++l) {
        const double one = Median(paths[l][0].time), worker = Median(paths[l][1].time);
        std::printf("  import of 511 blocks, logger answering in %d ms an exchange:\n",
                    kLatencies[l]);
        std::printf("    one thread (baseline):              %8.2f ms, longest UI stall %8.2f ms\n",
                    one, Median(paths[l][0].stall));
        std::printf("    exchanges on the exchange thread:   %8.2f ms, longest UI stall %8.2f ms\n",
                    worker, Median(paths[l][1].stall));
        std::printf("    ratio exchange thread / one thread: %8.2f\n", worker / one);
    }
    return 0;
}
