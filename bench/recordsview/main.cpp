// bench-recordsview: the work of the records view at 20,440 and 200,000 records.
// Each figure is printed beside a baseline run in the same process on the same
// store: reading the table beside a plain sqlite3 step loop over the same columns
// and rows, the update after an import beside a full read, the other actions
// beside a bare SELECT of the rows they show; then the heap the view holds per
// record. Without arguments the program runs itself once per size, so that each
// peak is its own, and then times the start-up of the program itself (the
// window painted) with 20,440 records and with none.
//
//   bench-recordsview [--rows N | --startup]
#include "../common/median.h"
#include "database/rof2store.h"
#include "database/storedtime.h"
#include "device/qdevicetime.h"
#include "models/optionmodel.h"
#include "models/recordsmodel.h"
#include "views/recordsgrid.h"
#include "views/recordstab.h"

#include "database/recordwriter.h"
#include "database/schema.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollBar>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace rof2;

namespace {

constexpr int kSuspensions = 20;

// Reads every value of every row the statement yields: what any view must at least pay.
int BareSelect(const QSqlDatabase& db, const QString& where, const QVariantList& args = {}) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT * FROM ROF2 %1 ORDER BY DateTime, RecN").arg(where));
    for (const QVariant& a : args)
        q.addBindValue(a);
    q.exec();
    int rows = 0;
    double sink = 0;
    while (q.next()) {
        for (int c = 0; c < 29; ++c)
            sink += q.value(c).isNull() ? 0 : 1;
        ++rows;
    }
    return sink > 0 ? rows : rows;
}

void Line(const char* what, int rows, double ms, double baseMs,
          const char* baseline = "bare SELECT") {
    std::printf("  %-42s %8d rows %9.3f ms   %-16s %9.3f ms   ratio %6.2f\n", what, rows, ms,
                baseline, baseMs, baseMs > 0 ? ms / baseMs : 0.0);
}

// The least any reader of the table pays: SQLite's own step loop over the same
// SELECT on the store's connection (the store holds its file exclusively), taking
// every value once (the date-time as text, the rest as numbers).
int StepLoop(const QSqlDatabase& connection) {
    const QVariant handle = connection.driver()->handle();
    sqlite3* db = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                      ? *static_cast<sqlite3* const*>(handle.constData())
                      : nullptr;
    if (!db)
        return -1;
    const QByteArray sql = QStringLiteral("SELECT %1 FROM ROF2 ORDER BY DateTime, RecN")
                               .arg(RecordColumns().join(QStringLiteral(", ")))
                               .toUtf8();
    sqlite3_stmt* st = nullptr;
    int rows = 0;
    double sink = 0;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            sink += sqlite3_column_bytes(st, 0) + (sqlite3_column_text(st, 0) ? 1 : 0);
            for (int c = 1; c < 4; ++c)
                sink += sqlite3_column_int(st, c);
            for (int c = 4; c < 29; ++c)
                if (sqlite3_column_type(st, c) != SQLITE_NULL)
                    sink += sqlite3_column_double(st, c);
            ++rows;
        }
    }
    sqlite3_finalize(st);
    return sink != 0 ? rows : rows;
}

// Heap bytes in use (small blocks and mapped large ones).
size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Records after the newest of Fill(): the next import's, or a logger's with a reset
// clock, whose dates land among the stored ones.
QList<RecordBlock> ImportBlocks(int rows, int first, int count, bool oldDates) {
    QList<RecordBlock> blocks;
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
    for (int i = first; i < first + count; ++i) {
        RecordBlock r;
        // Old dates fall between two stored rows (600 s apart) in the middle of the table.
        r.dateTime = ToDeviceDateTime(oldDates ? start.addSecs(600LL * (rows / 2 + 2 * i) + 300)
                                               : start.addSecs(600LL * (rows + i)));
        r.recN = static_cast<uint32_t>((rows + i) % 16777216);
        r.podvN = 1 + i % kSuspensions;
        r.sensCnt = 3 + r.podvN % 22;
        r.tDev = 15.5;
        for (int l = 0; l < r.StoredLevels(); ++l)
            r.t[static_cast<size_t>(l)] = 10.0 + l / 4.0;
        blocks << r;
    }
    return blocks;
}

// A temperature as the logger sends it: in steps of 1/256 °C.
double AsLogger(double t) {
    return *DecodeTemperature(EncodeTemperature(t));
}

void Fill(Rof2Store& store, int rows) {
    for (int n = 1; n <= kSuspensions; ++n)
        store.InsertSuspension({n, 3 + n % 22, QStringLiteral("Склад %1").arg(n)});
    store.Begin();
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        RecordBlock r;
        const QDateTime t = start.addSecs(600LL * i);
        r.dateTime = ToDeviceDateTime(t);
        r.recN = static_cast<uint32_t>(i % 16777216);
        r.podvN = 1 + i % kSuspensions;
        r.sensCnt = 3 + r.podvN % 22;
        r.tDev = AsLogger(15.0 + (i % 100) / 10.0);
        for (int l = 0; l < r.StoredLevels(); ++l)
            if ((i + l) % 37 != 0)
                r.t[static_cast<size_t>(l)] = AsLogger(-10.0 + ((i * 7 + l * 13) % 700) / 10.0);
        store.InsertRecord(r);
    }
    store.Commit();
}

int Run(int rows) {
    QTemporaryDir dir;
    Rof2Store store;
    if (!store.Open(dir.path())) {
        std::fprintf(stderr, "store: %s\n", qPrintable(store.ErrorText()));
        return 1;
    }
    Fill(store, rows);
    const QSqlDatabase db = store.Database();

    OptionModel options;
    RecordsTab tab(options);
    bool exc = false;
    tab.ExcColsDis = [&exc] { return exc; };
    tab.SetStore(&store);
    tab.resize(1000, 600);
    tab.show();
    QApplication::processEvents();
    RecordsGrid* grid = tab.dbg3;
    auto paint = [grid] {
        grid->viewport()->repaint();
        grid->Frozen()->viewport()->repaint();
    };

    std::printf("%d records (%d suspensions)\n", rows, kSuspensions);
    // The memory the view holds: the heap before and after its first read.
    const size_t heapBefore = HeapInUse();
    tab.tsRecordsShow();
    paint();
    const size_t heapAfter = HeapInUse();

    // Reading the table: the one place where the view touches every row.
    if (StepLoop(db) != rows) {
        std::fprintf(stderr, "the sqlite3 step loop did not read the table\n");
        return 1;
    }
    const double stepMs = bench::MedianMs(5, [&](int) { StepLoop(db); });
    double ms = bench::MedianMs(5, [&](int) {
        RecordSet set;
        set.Load(store);
    });
    Line("read the table into the view (RecordSet)", tab.RecordCount(), ms, stepMs,
         "sqlite3 step loop");
    ms = bench::MedianMs(3, [&](int) {
        tab.tsRecordsShow();
        paint();
    });
    Line("read the table (tsRecordsShow) + paint", tab.RecordCount(), ms, stepMs,
         "sqlite3 step loop");
    Line("  the same beside QtSql", tab.RecordCount(), ms,
         bench::MedianMs(3, [&](int) { BareSelect(db, {}); }));
    if (rows > 0)
        std::printf("  %-42s %8d rows %9.1f bytes per record (heap in use after the read "
                    "minus before; the rows alone %.1f)\n",
                    "memory held by the view", rows,
                    static_cast<double>(heapAfter - heapBefore) / rows,
                    static_cast<double>(tab.model->Records().CapacityBytes()) / rows);

    // After an import of 511 records with the table at its maximum: 511 new rows, the
    // 511 oldest trimmed. The view follows the change; the baseline reads it whole.
    const double fullMs = bench::MedianMs(3, [&](int) { tab.tsRecordsShow(); });
    for (bool oldDates : {false, true}) {
        int next = 0;
        std::vector<RecordDelta> deltas;
        ms = bench::MedianMs(
            5,
            [&](int i) {
                tab.FillDateList(); // what the window does when the progress window closes
                tab.ApplyImport(deltas[static_cast<size_t>(i)]);
                paint();
            },
            [&](int) {
                RecordWriter writer(store);
                writer.Begin();
                for (const RecordBlock& b : ImportBlocks(rows, next, 511, oldDates))
                    writer.Store(b);
                writer.Commit();
                writer.Trim(rows);
                next += 511;
                deltas.push_back(writer.Delta());
            });
        Line(oldDates ? "import: 511 old dates, 511 trimmed + paint"
                      : "import: 511 new, 511 trimmed + paint",
             tab.RecordCount(), ms, fullMs, "full read");
    }
    // The rows the view holds are the table's.
    {
        RecordSet set;
        set.Load(store);
        bool same = set.Size() == tab.model->Records().Size();
        for (int i = 0; same && i < set.Size(); ++i)
            same = set.Key(i) == tab.model->Records().Key(i);
        if (!same) {
            std::fprintf(stderr, "the view after the imports differs from the table\n");
            return 1;
        }
    }
    tab.tsRecordsShow();

    tab.FillDateList();
    const QString day = tab.CombDate->itemText(tab.CombDate->count() / 2);
    const QDate d = DateFromListText(day);
    const QVariantList dayArgs = {ToStoredDateTime(QDateTime(d, QTime(0, 0))),
                                  ToStoredDateTime(QDateTime(d.addDays(1), QTime(0, 0)))};
    const QString dayWhere = QStringLiteral("WHERE DateTime >= ? AND DateTime < ?");

    ms = bench::MedianMs(5, [&](int) { tab.FillDateList(); });
    Line("date list (FillDateList)", tab.CombDate->count(), ms, bench::MedianMs(5, [&](int) {
             // The date-times of all rows, which the list is made of.
             QSqlQuery q(db);
             q.setForwardOnly(true);
             q.exec(QStringLiteral("SELECT DateTime FROM ROF2 ORDER BY DateTime, RecN"));
             while (q.next())
                 q.value(0);
         }));

    // Filters: on one day, then one suspension, then both off.
    tab.CombDate->setCurrentText(day);
    ms = bench::MedianMs(
        5,
        [&](int) {
            tab.rgFiltDate->SetItemIndex(2);
            paint();
        },
        [&](int) { tab.rgFiltDate->SetItemIndex(0); });
    Line("date filter on one day + paint", tab.RecordCount(), ms,
         bench::MedianMs(5, [&](int) { BareSelect(db, dayWhere, dayArgs); }));
    ms = bench::MedianMs(
        5,
        [&](int) {
            tab.rgFiltDate->SetItemIndex(1); // today: no record, every row tested
            paint();
        },
        [&](int) { tab.rgFiltDate->SetItemIndex(0); });
    Line("date filter today (none) + paint", tab.RecordCount(), ms, bench::MedianMs(5, [&](int) {
             BareSelect(db, dayWhere, {"9999", "9999"});
         }));
    ms = bench::MedianMs(
        5,
        [&](int) {
            tab.rgFiltDate->SetItemIndex(0);
            paint();
        },
        [&](int) { tab.rgFiltDate->SetItemIndex(2); });
    Line("date filter off (all rows) + paint", tab.RecordCount(), ms,
         bench::MedianMs(5, [&](int) { BareSelect(db, {}); }));
    tab.FillSuspensionList({1, 2, 3, 4, 5});
    ms = bench::MedianMs(5, [&](int i) {
        tab.CombPodvs->setCurrentIndex(i % 5);
        if (i == 0)
            tab.rgFiltPodv->SetItemIndex(2);
        else
            tab.CombDateChange();
        paint();
    });
    Line("suspension filter + paint", tab.RecordCount(), ms,
         bench::MedianMs(5, [&](int) { BareSelect(db, QStringLiteral("WHERE PodvN = ?"), {3}); }));
    ms = bench::MedianMs(
        5,
        [&](int) {
            tab.rgFiltPodv->SetItemIndex(0);
            paint();
        },
        [&](int) { tab.rgFiltPodv->SetItemIndex(2); });
    Line("suspension filter off (all rows) + paint", tab.RecordCount(), ms,
         bench::MedianMs(5, [&](int) { BareSelect(db, {}); }));
    const double allRows = bench::MedianMs(5, [&](int) { BareSelect(db, {}); });

    ms = bench::MedianMs(7, [&](int i) {
        options.SetSetpoint(30 + i % 2);
        paint();
    });
    Line("setpoint change + paint", tab.RecordCount(), ms, allRows);
    ms = bench::MedianMs(7, [&](int i) {
        options.SetDecimals(i % 3);
        paint();
    });
    Line("decimals change + paint", tab.RecordCount(), ms, allRows);
    ms = bench::MedianMs(7, [&](int i) {
        options.SetColour(2, QColor(i, 100, 200));
        paint();
    });
    Line("colour change + paint", tab.RecordCount(), ms, allRows);
    ms = bench::MedianMs(7, [&](int) {
        exc = false;
        tab.RefreshView();
        paint();
    });
    Line("sensor columns, all registered + paint", tab.RecordCount(), ms, allRows);
    ms = bench::MedianMs(7, [&](int) {
        exc = true;
        tab.RefreshView();
        paint();
    });
    Line("sensor columns, suspensions shown + paint", tab.RecordCount(), ms, allRows);
    exc = false;

    // Hover hints: the pointer entering another cell, averaged over many cells.
    const int hints = 2000;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < hints; ++i)
        grid->dbg3MouseMove(QPoint(5 + i % 3, (i * 7) % std::max(1, tab.RecordCount())), {});
    const double hintMs = static_cast<double>(t.nsecsElapsed()) / 1e6 / hints;
    QSqlQuery one(db);
    one.prepare(QStringLiteral("SELECT * FROM ROF2 WHERE DateTime >= ? ORDER BY DateTime, RecN "
                               "LIMIT 1"));
    QSqlQuery podv(db);
    podv.prepare(QStringLiteral("SELECT Comment FROM Podvs WHERE Nomer = ?"));
    t.restart();
    for (int i = 0; i < hints; ++i) {
        one.addBindValue(dayArgs[0]);
        one.exec();
        one.next();
        podv.addBindValue(1 + i % kSuspensions);
        podv.exec();
        podv.next();
    }
    Line("hover hint, per cell entered", 1, hintMs,
         static_cast<double>(t.nsecsElapsed()) / 1e6 / hints);

    // Scrolling a page at a time through the middle of the table.
    const int page = grid->viewport()->height() / RecordsGrid::kRowHeight;
    QScrollBar* bar = grid->verticalScrollBar();
    ms = bench::MedianMs(21, [&](int i) {
        bar->setValue(bar->maximum() / 2 + i * page);
        paint();
    });
    Line("scroll one page + paint", page, ms, bench::MedianMs(21, [&](int i) {
             BareSelect(db, QStringLiteral("LIMIT ? OFFSET ?"), {page, rows / 2 + i * page});
         }));

    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("  peak memory (max RSS) %ld KiB\n", u.ru_maxrss);
    std::fflush(stdout);
    return 0;
}

// The program from its start to its painted window on `dataDir`, in milliseconds;
// -1 when it did not get there.
double StartupMs(const QString& dataDir, const QString& runtime) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ROF2_EXIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime); // its own single-instance lock
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    const QString program =
        QCoreApplication::applicationDirPath() + QStringLiteral("/rof2-service");
    QElapsedTimer t;
    t.start();
    p.start(program, {QStringLiteral("--data-dir"), dataDir});
    QByteArray out;
    double ms = -1;
    while (p.waitForReadyRead(20000)) {
        out += p.readAllStandardOutput();
        if (out.contains("painted")) {
            ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!p.waitForFinished(20000))
        p.kill();
    p.waitForFinished(5000);
    return ms;
}

int Startup() {
    QTemporaryDir runtime;
    QTemporaryDir empty;
    QTemporaryDir full;
    const int rows = 20440;
    for (QTemporaryDir* d : {&empty, &full}) {
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Rof2Store store;
        if (!store.Open(d->path())) {
            std::fprintf(stderr, "store: %s\n", qPrintable(store.ErrorText()));
            return 1;
        }
        if (d == &full)
            Fill(store, rows);
    }
    // A first start of each writes its settings file; not counted.
    StartupMs(empty.path(), runtime.path());
    StartupMs(full.path(), runtime.path());
    std::vector<double> withNone, withRows;
    for (int i = 0; i < 5; ++i) {
        withNone.push_back(StartupMs(empty.path(), runtime.path()));
        withRows.push_back(StartupMs(full.path(), runtime.path()));
    }
    std::sort(withNone.begin(), withNone.end());
    std::sort(withRows.begin(), withRows.end());
    const double none = withNone[withNone.size() / 2];
    const double some = withRows[withRows.size() / 2];
    if (none < 0 || some < 0) {
        std::fprintf(stderr, "the program did not paint its window\n");
        return 1;
    }
    std::printf("start-up of rof2-service to the painted window (median of 5)\n");
    Line("with 20,440 records", rows, some, none, "empty store");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int at = static_cast<int>(args.indexOf(QStringLiteral("--rows")));
    if (at > 0 && at + 1 < args.size())
        return Run(args[at + 1].toInt());
    if (args.contains(QStringLiteral("--startup")))
        return Startup();
    std::printf("bench-recordsview: median times of the records view's work, each beside a\n"
                "baseline run in the same process; the figures with \"+ paint\" include the\n"
                "repaint of the grid.\n\n");
    std::fflush(stdout);
    int rc = 0;
    long emptyKiB = -1;
    for (int rows : {0, 20440, 200000}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--rows"), QString::number(rows)});
        p.waitForFinished(-1);
        rc |= p.exitCode();
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        std::printf("%s", qPrintable(out));
        // The memory of the records alone: this run's peak above the empty run's.
        const qsizetype at = out.indexOf(QStringLiteral("max RSS) "));
        const long kib = at >= 0 ? out.mid(at + 9).section(QLatin1Char(' '), 0, 0).toLong() : -1;
        if (rows == 0)
            emptyKiB = kib;
        else if (kib > 0 && emptyKiB > 0)
            std::printf(
                "  peak memory above the empty run         %8.1f MiB = %.0f bytes per record\n",
                (kib - emptyKiB) / 1024.0, (kib - emptyKiB) * 1024.0 / rows);
        std::printf("\n");
        std::fflush(stdout);
    }
    return rc | Startup();
}
