// Timing of a full record import into a store that already holds 20,440
// records (trimming back to 20,440 included), and of opening such a store,
// against a baseline measured in the same run: the same 511 rows inserted by
// one prepared statement in one transaction plus one statement deleting the
// 511 oldest. The import's own work is its total minus the time the 511
// memory reads take over the simulated link alone.
//
//   build/bin/bench-import [runs] [folder]
#include "database/rof2store.h"
#include "database/schema.h"
#include "database/storedtime.h"
#include "device/qdevicetime.h"
#include "device/rof2lib.h"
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

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace rof2;

namespace {

constexpr int kStored = 20440;
const QDateTime kNewest(QDate(2025, 6, 1), QTime(12, 0));

struct Logger {
    sim::LoggerModel model;
    sim::SimulatedBackend backend;
    UsbLink link{&backend};
    Logger() {
        sim::ImageOptions o;
        o.seed = 7;
        o.end = kNewest;
        o.records = kBlockCount;
        o.emptyBlocks = 0;
        o.suspensions = 8;
        sim::GenerateImage(model, o);
        sim::SimulatedDeviceInfo info;
        info.model = &model;
        backend.AddDevice(info);
        link.UsbEnabled = true;
        link.UsbOpen();
    }
};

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
    // Older than everything on the logger: two years of records every ~50 min.
    const QDateTime first = kNewest.addDays(-800);
    s.Begin();
    for (int i = 0; i < kStored; ++i) {
        RecordBlock r;
        const QDateTime t = first.addSecs(3000LL * i);
        r.dateTime = ToDeviceDateTime(t);
        r.recN = static_cast<uint32_t>(i);
        r.podvN = 1 + i % 8;
        r.sensCnt = 12;
        r.tDev = 18.25;
        for (int l = 0; l < 12; ++l)
            r.t[static_cast<size_t>(l)] = 5.0 + l * 0.5;
        s.InsertRecord(r);
    }
    for (int n = 1; n <= 8; ++n)
        s.InsertSuspension({n, 12, QString()});
    return s.Commit();
}

bool CopyTemplate(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QFile::remove(to + "/" + Rof2Store::kFileName);
    return QFile::copy(from + "/" + Rof2Store::kFileName, to + "/" + Rof2Store::kFileName);
}

double Ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QTemporaryDir tmp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + "/bench-import-XXXXXX"
                               : QDir::tempPath() + "/bench-import-XXXXXX");
    const QString tpl = tmp.filePath("template");
    if (!tmp.isValid() || !MakeTemplate(tpl))
        return 1;

    std::vector<double> open, import, link, base;
    int newRecords = 0;
    qint64 trimmed = 0;
    for (int run = 0; run < runs; ++run) {
        const QString dir = tmp.filePath(QStringLiteral("run%1").arg(run));

        // Opening a store of 20,440 records, then the full import into it.
        CopyTemplate(tpl, dir);
        Logger logger;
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
    return 0;
}
