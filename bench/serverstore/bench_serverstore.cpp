// The server store beside the database file, in the same run: a full record import (511
// blocks from the simulated logger) into a store that already holds 20,440 records, with the
// trimming back to 20,440 timed on its own, and the opening of such a store. Each run starts
// from the same 20,440 rows: a copy of the file, or a database made from a template database
// on the server (CREATE DATABASE … TEMPLATE, which copies it on the server's side).
//
//   build/bin/bench-serverstore [runs]
//
// The server is ROF2_TEST_PG_URL with ROF2_TEST_PG_PASSWORD; without them the benchmark
// starts itself again under scripts/pg-test-cluster.sh run --durable (a throwaway cluster
// with fsync on, as a real server runs).
#include "../common/fullimport.h"
#include "database/recordwriter.h"
#include "database/rof2store.h"
#include "device/qdevicetime.h"
#include "operations/importreader.h"
#include "simulator/loggermodel.h"
#include "simulator/memoryimage.h"
#include "simulator/simulatedbackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace rof2;
using namespace rof2::bench;

namespace {

struct Figures {
    std::vector<double> open, import, trim;
    int newRecords = 0;
    qint64 trimmed = 0;
};

// Opens the store made by `prepare` for this run, imports the whole logger into it and
// times the trimming from its start to the end of the import.
bool Measure(const std::function<bool(Rof2Store&)>& open, Figures& f) {
    FullLogger logger;
    Rof2Store s;
    QElapsedTimer t;
    t.start();
    if (!open(s)) {
        std::fprintf(stderr, "opening: %s\n", qPrintable(s.ErrorText()));
        return false;
    }
    f.open.push_back(Ms(t));
    RecordWriter writer(s);
    ImportReader reader(logger.link, writer);
    qint64 trimStartNs = -1;
    QObject::connect(&writer, &RecordWriter::trimStarted,
                     [&](int) { trimStartNs = t.nsecsElapsed(); });
    ImportSettings settings;
    settings.maxRecords = kStored;
    t.restart();
    const ImportResult r = reader.Run(settings);
    const qint64 endNs = t.nsecsElapsed();
    f.import.push_back(static_cast<double>(endNs) / 1e6);
    f.trim.push_back(trimStartNs < 0 ? 0.0 : static_cast<double>(endNs - trimStartNs) / 1e6);
    f.newRecords = r.newRecords;
    f.trimmed = r.trimmed;
    if (!r.committed || s.RecordCount() != kStored) {
        std::fprintf(stderr, "the import did not end as expected: %s\n",
                     qPrintable(r.storeError.isEmpty() ? s.ErrorText() : r.storeError));
        return false;
    }
    return true;
}

// The maintenance connection to the server, for making and dropping the run's databases.
struct Server {
    QUrl url;
    QString password;
    QSqlDatabase admin;
    QStringList made;

    bool Connect() {
        admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-admin"));
        admin.setHostName(url.host());
        admin.setPort(url.port(5432));
        admin.setDatabaseName(url.path().mid(1));
        admin.setUserName(QUrlQuery(url).queryItemValue(QStringLiteral("user")));
        admin.setPassword(password);
        if (!admin.open()) {
            std::fprintf(stderr, "server: %s\n", qPrintable(admin.lastError().text()));
            return false;
        }
        return true;
    }
    // Names made here from a fixed prefix and a number: nothing to quote.
    bool Exec(const QString& sql) {
        QSqlQuery q(admin);
        if (!q.exec(sql)) {
            std::fprintf(stderr, "server: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
        return true;
    }
    QString UrlOf(const QString& database) const {
        QUrl u = url;
        u.setPath(QLatin1Char('/') + database);
        return u.toString();
    }
    bool Create(const QString& name, const QString& from = QString()) {
        if (!Exec(QStringLiteral("CREATE DATABASE %1%2")
                      .arg(name, from.isEmpty() ? QString() : QStringLiteral(" TEMPLATE ") + from)))
            return false;
        made << name;
        return true;
    }
    ~Server() {
        if (admin.isOpen()) {
            // Newest first: the template goes last, once nothing is made from it.
            for (auto it = made.crbegin(); it != made.crend(); ++it)
                Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(*it));
            admin.close();
        }
    }
};

// Runs this benchmark again under a throwaway cluster.
int RunUnderCluster(int argc, char** argv) {
    const QString script = QStringLiteral(ROF2_SOURCE_DIR "/scripts/pg-test-cluster.sh");
    QStringList args{QStringLiteral("run"), QStringLiteral("--durable"), QStringLiteral("--"),
                     QCoreApplication::applicationFilePath()};
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    std::fprintf(stderr,
                 "bench-serverstore: no ROF2_TEST_PG_URL; starting a throwaway "
                 "cluster with %s\n",
                 qPrintable(script));
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(script, args);
    if (!p.waitForStarted() || !p.waitForFinished(-1))
        return 1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    if (qEnvironmentVariable("ROF2_TEST_PG_URL").isEmpty())
        return RunUnderCluster(argc, argv);

    Server server;
    server.url = QUrl(qEnvironmentVariable("ROF2_TEST_PG_URL"));
    server.password = qEnvironmentVariable("ROF2_TEST_PG_PASSWORD");
    if (!server.Connect())
        return 1;
    const QString prefix = QStringLiteral("rof2_bench_%1_").arg(QCoreApplication::applicationPid());
    const QString tplDb = prefix + QStringLiteral("template");

    QTemporaryDir tmp(QDir::tempPath() + "/bench-serverstore-XXXXXX");
    const QString tplDir = tmp.filePath("template");
    QDir().mkpath(tplDir);
    {
        Rof2Store file;
        if (!file.Open(tplDir) || !FillOlderRecords(file)) {
            std::fprintf(stderr, "file template: %s\n", qPrintable(file.ErrorText()));
            return 1;
        }
    }
    if (!server.Create(tplDb))
        return 1;
    {
        Rof2Store s;
        if (!s.OpenServer(server.UrlOf(tplDb), server.password) || !FillOlderRecords(s)) {
            std::fprintf(stderr, "server template: %s\n", qPrintable(s.ErrorText()));
            return 1;
        }
    }

    Figures file, onServer;
    for (int run = 0; run < runs; ++run) {
        const QString dir = tmp.filePath(QStringLiteral("run%1").arg(run));
        QDir().mkpath(dir);
        QFile::copy(tplDir + "/" + Rof2Store::kFileName, dir + "/" + Rof2Store::kFileName);
        if (!Measure([&](Rof2Store& s) { return s.Open(dir); }, file))
            return 1;

        const QString db = prefix + QString::number(run);
        if (!server.Create(db, tplDb))
            return 1;
        const QString url = server.UrlOf(db);
        if (!Measure([&](Rof2Store& s) { return s.OpenServer(url, server.password); }, onServer))
            return 1;
    }

    const double fo = Median(file.open), so = Median(onServer.open);
    const double fi = Median(file.import), si = Median(onServer.import);
    const double ft = Median(file.trim), st = Median(onServer.trim);
    std::printf("bench-serverstore: %d runs, medians; server %s:%d\n", runs,
                qPrintable(server.url.host()), server.url.port(5432));
    std::printf("  store of %d records                  file        server   server/file\n",
                kStored);
    std::printf("  opening                          %8.2f ms  %8.2f ms  %8.2f\n", fo, so, so / fo);
    std::printf("  full import (511 blocks, %d new) %8.2f ms  %8.2f ms  %8.2f\n", file.newRecords,
                fi, si, si / fi);
    std::printf("    of which trimming (%lld rows)   %8.2f ms  %8.2f ms  %8.2f\n",
                static_cast<long long>(file.trimmed), ft, st, ft > 0 ? st / ft : 0.0);
    if (onServer.newRecords != file.newRecords || onServer.trimmed != file.trimmed) {
        std::fprintf(stderr, "the stores differ: %d new and %lld trimmed on the server\n",
                     onServer.newRecords, static_cast<long long>(onServer.trimmed));
        return 1;
    }
    return 0;
}
