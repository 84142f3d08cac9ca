// rof2ctl as a process against the simulated logger (--simulate): every command,
// the exit codes, JSON that parses, and the database rules it shares with the window.
#include "ctlprocess.h"

#include "cli/progressbar.h"
#include "database/rof2store.h"
#include "database/synctable.h"
#include "device/qdevicetime.h"
#include "simulator/demologger.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace rof2;
using rof2::test::CtlRun;

namespace {

// Written into install.ini by initTestCase. It is the only code the clock correct tests accept in
// ROF2_SERVICE_CODE, and it must never show up in rof2ctl's output.
const QString kServiceCode = QStringLiteral("test-code-7");

// The simulated logger's serial number (SimulatedDeviceInfo's default).
const QString kSimulatedSerial = QStringLiteral("0000123");

// Turns literal arguments into a QStringList, decoding each one as UTF-8.
QStringList Args(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* a : list)
        out << QString::fromUtf8(a);
    return out;
}

// Opens its own store for just this call and returns -1 when Open fails, so a failed open can
// never pass for an empty table.
qint64 StoredRecords(const QString& dir) {
    Rof2Store store;
    if (!store.Open(dir))
        return -1;
    return store.RecordCount();
}

} // namespace

// home_ lives for the whole run and holds install.ini and HOME. data_ is replaced before each test
// function, so every function and every data row starts with an empty data folder.
class TestRof2ctl : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // A unique_ptr lets init put a new folder in place; the old QTemporaryDir removes its folder
    // when it is destroyed.
    std::unique_ptr<QTemporaryDir> data_;
    QProcessEnvironment env_;

    QString Dir() const { return data_->path(); }
    // Every call names the test's data folder first. The test's shared environment is used unless
    // the caller passes its own, as the service code tests do.
    CtlRun Ctl(QStringList args, const QProcessEnvironment* env = nullptr) {
        args.prepend(Dir());
        args.prepend(QStringLiteral("--data-dir"));
        return test::RunCtl(args, env ? *env : env_);
    }
    // Adds --simulate ahead of the arguments, and Ctl then puts --data-dir in front of it, so the
    // simulated logger's file lives in the same folder as the database.
    CtlRun Sim(QStringList args) {
        args.prepend(QStringLiteral("--simulate"));
        return Ctl(args);
    }
    // ROF2.ini in the data folder holds the options rof2ctl reads on its next run, such as
    // MaxRecords and TimeRdDelay. WriteOnly truncates the file, so each call replaces what was
    // there before.
    void WriteIni(const QString& text) {
        QFile f(QDir(Dir()).filePath(QStringLiteral("ROF2.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

private slots:
    void initTestCase();
    void init();

    void helpListsCommandsAndExitCodes_data();
    void helpListsCommandsAndExitCodes();
    void badUsageIsRefusedBeforeAnythingIsOpened_data();
    void badUsageIsRefusedBeforeAnythingIsOpened();
    void missingDatabaseOrFolder_data();
    void missingDatabaseOrFolder();
    void everyCommandPrintsJsonThatParses_data();
    void everyCommandPrintsJsonThatParses();
    void importStoresTheLoggersRecordsOnce();
    void recordsFilteredAsTheView_data();
    void recordsFilteredAsTheView();
    void recordsAsCsvAndTable();
    void suspensionsListTheRegistry();
    void clearOnlyWhenEveryRecordIsStored();
    void clearAfterACompleteImport();
    void clockSyncStoresTheSyncRow();
    void clockCorrectNeedsTheServiceCode_data();
    void clockCorrectNeedsTheServiceCode();
    void lockedDatabaseIsRefusedAndNothingChanges_data();
    void lockedDatabaseIsRefusedAndNothingChanges();
    void theRunningWindowHoldsTheDatabase();
    void traceGoesToStderrInTheLogPaneFormat();
    void pipedImportDrawsNoBar();
    void terminalImportDrawsTheBar_data();
    void terminalImportDrawsTheBar();
    void progressLineCountsBlocks_data();
    void progressLineCountsBlocks();
    void autoImportExampleStartsTheImport();
};

// The install file fixes the service code to kServiceCode. CtlEnvironment points HOME and
// XDG_DATA_HOME into home_, so rof2ctl never sees the tester's own settings or data.
void TestRof2ctl::initTestCase() {
    QVERIFY(home_.isValid());
    const QString ini = QDir(home_.path()).filePath(QStringLiteral("install.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Install]\nServiceAccessCode=" + kServiceCode.toUtf8() + "\nTablePassword=x\n");
    f.close();
    env_ = test::CtlEnvironment(home_.path(), ini);
}

// QTest calls init before each test function and before each data row, so rows never share a
// database or a demo logger file.
void TestRof2ctl::init() {
    data_ = std::make_unique<QTemporaryDir>();
    QVERIFY(data_->isValid());
}

void TestRof2ctl::helpListsCommandsAndExitCodes_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected");
    // The help has to name every command and global option, the section on exit codes and the code
    // 130.
    const QStringList all = {QStringLiteral("info"),        QStringLiteral("import"),
                             QStringLiteral("clock"),       QStringLiteral("records"),
                             QStringLiteral("suspensions"), QStringLiteral("--data-dir"),
                             QStringLiteral("--simulate"),  QStringLiteral("--trace"),
                             QStringLiteral("--json"),      QStringLiteral("Коды завершения"),
                             QStringLiteral("130")};
    QTest::newRow("--help") << Args({"--help"}) << all;
    QTest::newRow("-h") << Args({"-h"}) << all;
    // Only the prefix is checked, so any 0.x version number passes.
    QTest::newRow("--version") << Args({"--version"}) << QStringList{QStringLiteral("rof2ctl 0.")};
    QTest::newRow("import --help")
        << Args({"import", "--help"})
        << QStringList{QStringLiteral("--clear"), QStringLiteral("Коды завершения")};
    QTest::newRow("records --help")
        << Args({"records", "--help"})
        << QStringList{QStringLiteral("--today"), QStringLiteral("--suspension"),
                       QStringLiteral("--format")};
    // --help comes before the command here, so the help for a command is expected whatever order
    // the two are given in.
    QTest::newRow("clock --help") << Args({"--help", "clock"})
                                  << QStringList{QStringLiteral("correct N"),
                                                 QStringLiteral("ROF2_SERVICE_CODE")};
}

// RunCtl is called directly with no --data-dir, so any folder rof2ctl opened would be the default
// one under HOME; the last check proves that no such folder was made.
void TestRof2ctl::helpListsCommandsAndExitCodes() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    const CtlRun r = test::RunCtl(args, env_);
    QCOMPARE(r.exitCode, 0);
    for (const QString& e : expected)
        QVERIFY2(r.Out().contains(e), qPrintable(e + QLatin1Char('\n') + r.Describe()));
    // Help opens nothing: no per-user data folder appears.
    QVERIFY(!QFileInfo::exists(home_.path() + QStringLiteral("/.local/share/rof2-service")));
}

// Each row has to end with exit code 2, a message on stderr containing the given fragment, and an
// untouched data folder.
void TestRof2ctl::badUsageIsRefusedBeforeAnythingIsOpened_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no command") << QStringList() << QStringLiteral("не указана команда");
    QTest::newRow("unknown command")
        << Args({"export-all"}) << QStringLiteral("неизвестная команда");
    QTest::newRow("unknown option")
        << Args({"import", "--force"}) << QStringLiteral("неизвестный параметр --force");
    QTest::newRow("extra argument") << Args({"info", "now"}) << QStringLiteral("лишний аргумент");
    // 31.02.2024 has the right form but no such day, while 2024-02-01 has the wrong form; both are
    // refused with the same hint about the format.
    QTest::newRow("bad date") << Args({"records", "--date", "31.02.2024"})
                              << QStringLiteral("ДД.ММ.ГГГГ");
    QTest::newRow("date in another form")
        << Args({"records", "--date", "2024-02-01"}) << QStringLiteral("ДД.ММ.ГГГГ");
    QTest::newRow("date and today") << Args({"records", "--date", "01.02.2024", "--today"})
                                    << QStringLiteral("нельзя указать вместе");
    QTest::newRow("date without value")
        << Args({"records", "--date"}) << QStringLiteral("нет значения");
    QTest::newRow("suspension not a number")
        << Args({"records", "--suspension", "7a"}) << QStringLiteral("не число");
    // The suspension number has to be from 1 to 256, so 0 and 257 are the nearest values outside
    // that range.
    QTest::newRow("suspension 0") << Args({"records", "--suspension", "0"})
                                  << QStringLiteral("не число от 1 до 256");
    QTest::newRow("suspension too big")
        << Args({"records", "--suspension", "257"}) << QStringLiteral("не число от 1 до 256");
    QTest::newRow("unknown format")
        << Args({"suspensions", "--format", "xml"}) << QStringLiteral("не table, csv или json");
    QTest::newRow("clock without action") << Args({"clock"}) << QStringLiteral("read, sync");
    QTest::newRow("clock unknown action")
        << Args({"clock", "set"}) << QStringLiteral("неизвестное действие set");
    QTest::newRow("correct without value")
        << Args({"clock", "correct"}) << QStringLiteral("не указана поправка");
    // The correction has to be from -128 to 127; 128 and -129 are one step past either end.
    QTest::newRow("correct above 127")
        << Args({"clock", "correct", "128"}) << QStringLiteral("от -128 до 127");
    QTest::newRow("correct below -128")
        << Args({"clock", "correct", "-129"}) << QStringLiteral("от -128 до 127");
    QTest::newRow("migrate without target")
        << Args({"migrate"}) << QStringLiteral("не указан --to");
    QTest::newRow("migrate to a folder")
        << Args({"migrate", "--to", "/srv/rof2"}) << QStringLiteral("postgresql://");
    QTest::newRow("migrate with a password")
        << Args({"migrate", "--to", "postgresql://db.local/rof2?user=rof2&password=x"})
        << QStringLiteral("пароль в адресе сервера не пишется");
    // The --data-dir= form with nothing after it has to be refused, not taken as the current
    // folder.
    QTest::newRow("empty data dir")
        << Args({"--data-dir=", "records"}) << QStringLiteral("пустое значение --data-dir");
}

void TestRof2ctl::badUsageIsRefusedBeforeAnythingIsOpened() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // Ctl puts --data-dir before these arguments, so rof2ctl gets --data-dir DIR --simulate
    // followed by the row's arguments.
    const CtlRun r = Ctl(QStringList{QStringLiteral("--simulate")} + args);
    QVERIFY2(r.exitCode == 2, qPrintable(r.Describe()));
    QVERIFY2(r.Err().contains(message), qPrintable(r.Describe()));
    // Refused before the database or the simulated logger was touched.
    QVERIFY2(QDir(Dir()).isEmpty(), qPrintable(QDir(Dir()).entryList().join(u' ')));
}

void TestRof2ctl::missingDatabaseOrFolder_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("folderMissing");
    QTest::addColumn<QString>("message");
    // Each reading command gets two rows: one with an existing folder that has no database, and
    // one with a folder that does not exist.
    for (const char* command : {"records", "suspensions", "info"}) {
        QTest::addRow("%s, no database", command)
            << Args({command}) << false << QStringLiteral("не найдена");
        QTest::addRow("%s, no folder", command)
            << Args({command}) << true << QStringLiteral("не существует");
    }
    QTest::newRow("clock read, no database")
        << Args({"clock", "read"}) << false << QStringLiteral("не найдена");
    // Writing commands create the database as the window does, but never the folder named.
    QTest::newRow("import, no folder") << Args({"import"}) << true << QString();
    QTest::newRow("clock sync, no folder") << Args({"clock", "sync"}) << true << QString();
}

void TestRof2ctl::missingDatabaseOrFolder() {
    QFETCH(QStringList, args);
    QFETCH(bool, folderMissing);
    QFETCH(QString, message);
    // A folder that does not exist is modelled by a typo subfolder under the fresh data folder.
    const QString dir = folderMissing ? Dir() + QStringLiteral("/typo") : Dir();
    const CtlRun r =
        test::RunCtl(QStringList{QStringLiteral("--simulate"), QStringLiteral("--json"),
                                 QStringLiteral("--data-dir"), dir} +
                         args,
                     env_);
    QVERIFY2(r.exitCode == 5, qPrintable(r.Describe()));
    QVERIFY2(r.Err().contains(message), qPrintable(r.Describe()));
    // Neither the database nor the demo logger file may be created, whether the folder exists or
    // not.
    QVERIFY(!QFileInfo::exists(QDir(dir).filePath(Rof2Store::kFileName)));
    QVERIFY(!QFileInfo::exists(QDir(dir).filePath(sim::DemoLogger::kFileName)));
    const QJsonObject o = r.Json().object();
    // Defaulting to true means a JSON object with no ok member fails this check, so even a failed
    // run has to report ok false and exit code 5 on stdout.
    QCOMPARE(o.value(QStringLiteral("ok")).toBool(true), false);
    QCOMPARE(o.value(QStringLiteral("exitCode")).toInt(), 5);
}

void TestRof2ctl::everyCommandPrintsJsonThatParses_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("members");
    // Each row lists the members that the command's JSON object must contain, besides command and
    // ok.
    QTest::newRow("info") << Args({"info"}) << QStringLiteral("info")
                          << QStringList{QStringLiteral("serialNumber"),
                                         QStringLiteral("battery"),
                                         QStringLiteral("clock"),
                                         QStringLiteral("deviceVersion"),
                                         QStringLiteral("speed"),
                                         QStringLiteral("loggerTemperature")};
    QTest::newRow("import") << Args({"import"}) << QStringLiteral("import")
                            << QStringList{QStringLiteral("newRecords"),
                                           QStringLiteral("clearAllowed")};
    QTest::newRow("clock read") << Args({"clock", "read"}) << QStringLiteral("clock read")
                                << QStringList{QStringLiteral("loggerTime"),
                                               QStringLiteral("differenceSeconds")};
    QTest::newRow("clock sync") << Args({"clock", "sync"}) << QStringLiteral("clock sync")
                                << QStringList{QStringLiteral("syncTime"),
                                               QStringLiteral("recorded")};
    QTest::newRow("records") << Args({"records"}) << QStringLiteral("records")
                             << QStringList{QStringLiteral("records"), QStringLiteral("count")};
    QTest::newRow("records --format json")
        << Args({"records", "--format", "json"}) << QStringLiteral("records")
        << QStringList{QStringLiteral("records")};
    QTest::newRow("suspensions") << Args({"suspensions"}) << QStringLiteral("suspensions")
                                 << QStringList{QStringLiteral("suspensions")};
}

void TestRof2ctl::everyCommandPrintsJsonThatParses() {
    QFETCH(QStringList, args);
    QFETCH(QString, command);
    QFETCH(QStringList, members);
    // A database with the logger's records in it, made by rof2ctl itself.
    const CtlRun first = Sim(Args({"import"}));
    QVERIFY2(first.exitCode == 0, qPrintable(first.Describe()));

    const CtlRun r = Sim(QStringList{QStringLiteral("--json")} + args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.Describe()));
    QJsonParseError error;
    const QJsonDocument doc = r.Json(&error);
    // Both a parse error and valid JSON that is not an object, such as an array, fail here.
    QVERIFY2(error.error == QJsonParseError::NoError && doc.isObject(), qPrintable(r.Describe()));
    const QJsonObject o = doc.object();
    QCOMPARE(o.value(QStringLiteral("command")).toString(), command);
    QCOMPARE(o.value(QStringLiteral("ok")).toBool(), true);
    for (const QString& m : members)
        QVERIFY2(o.contains(m), qPrintable(m + QLatin1Char('\n') + r.Describe()));
}

void TestRof2ctl::importStoresTheLoggersRecordsOnce() {
    const CtlRun first = Sim(Args({"--json", "import"}));
    QVERIFY2(first.exitCode == 0, qPrintable(first.Describe()));
    const QJsonObject o = first.Json().object();
    const int added = o.value(QStringLiteral("newRecords")).toInt();
    QVERIFY(added > 100); // the demo logger's memory holds a few hundred records
    // A full import is expected to read 511 blocks from the demo logger.
    QCOMPARE(o.value(QStringLiteral("blocksRead")).toInt(), 511);
    QCOMPARE(o.value(QStringLiteral("resultCode")).toInt(), 0);
    // The folder was empty before this import, so the stored count must equal newRecords exactly.
    QCOMPARE(StoredRecords(Dir()), qint64(added));
    // The demo logger is kept beside the database, as the window keeps it.
    QVERIFY(QFileInfo::exists(QDir(Dir()).filePath(sim::DemoLogger::kFileName)));

    // Nothing measured since: nothing new, and the text says so.
    const CtlRun again = Sim(Args({"import"}));
    QVERIFY2(again.exitCode == 0, qPrintable(again.Describe()));
    QVERIFY2(again.Out().contains(QStringLiteral("Новых записей: 0")),
             qPrintable(again.Describe()));
    QVERIFY2(again.Out().contains(QStringLiteral("Результат: OK")), qPrintable(again.Describe()));
    // The second import reads the same logger memory, so an unchanged count shows that records
    // already stored are not inserted again.
    QCOMPARE(StoredRecords(Dir()), qint64(added));
}

void TestRof2ctl::recordsFilteredAsTheView_data() {
    QTest::addColumn<int>("day");      // -1: any; else days before today; -2: today by --today
    QTest::addColumn<int>("registry"); // -1: any suspension; else its place in the registry
    QTest::addColumn<int>("podv");     // a suspension number given as it is (registry -1 only)
    // Day -1 with registry -1 and podv 0 means no filter at all. The last row takes suspension 250
    // directly, and its expected count is computed from the stored records, whatever that count
    // turns out to be.
    QTest::newRow("none") << -1 << -1 << 0;
    QTest::newRow("suspension") << -1 << 1 << 0;
    QTest::newRow("today") << -2 << -1 << 0;
    QTest::newRow("chosen day") << 3 << -1 << 0;
    // Day 2 and registry 0 give --date with the day two days before today and --suspension with
    // the number of the first suspension in the registry.
    QTest::newRow("chosen day and suspension") << 2 << 0 << 0;
    QTest::newRow("unregistered suspension") << -1 << -1 << 250;
}

void TestRof2ctl::recordsFilteredAsTheView() {
    QFETCH(int, day);
    QFETCH(int, registry);
    QFETCH(int, podv);
    const CtlRun imported = Sim(Args({"import"}));
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.Describe()));

    std::vector<RecordRow> all;
    std::vector<SuspensionRow> suspensions;
    {
        Rof2Store store;
        QVERIFY(store.Open(Dir()));
        QVERIFY(store.ReadRecords(all));
        QVERIFY(store.ReadSuspensions(suspensions));
    }
    QVERIFY(suspensions.size() >= 2);
    if (registry >= 0)
        podv = *suspensions[size_t(registry)].nomer;
    // std::max folds -1 and -2 into today. Day -1 never compares dates, and -2 expects today's
    // records through --today.
    const QDate wanted = QDate::currentDate().addDays(-std::max(day, 0));
    QStringList filter;
    if (day == -2)
        filter << QStringLiteral("--today");
    else if (day >= 0)
        filter << QStringLiteral("--date") << wanted.toString(QStringLiteral("dd.MM.yyyy"));
    if (podv > 0)
        filter << QStringLiteral("--suspension=%1").arg(podv);
    // The expected count applies the same day and suspension rules to the rows read straight from
    // the store.
    int expected = 0;
    for (const RecordRow& r : all)
        if ((day == -1 || r.Date() == wanted) && (podv == 0 || r.podvN == podv))
            ++expected;
    // With no filter every record has to match, which checks the counting itself.
    if (podv == 0 && day == -1)
        QCOMPARE(expected, int(all.size()));

    // No --simulate is given: records reads only the database and never needs the logger.
    const CtlRun r = Ctl(
        QStringList{QStringLiteral("records"), QStringLiteral("--format"), QStringLiteral("json")} +
        filter);
    QVERIFY2(r.exitCode == 0, qPrintable(r.Describe()));
    const QJsonObject o = r.Json().object();
    const QJsonArray rows = o.value(QStringLiteral("records")).toArray();
    QCOMPARE(rows.size(), expected);
    QCOMPARE(o.value(QStringLiteral("count")).toInt(), expected);
    // previous starts empty, so the first key always passes. ISO texts in one shared format sort
    // as strings in time order.
    QString previous;
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        const QString key = row.value(QStringLiteral("DateTime")).toString();
        const QDateTime t = QDateTime::fromString(key, Qt::ISODate);
        QVERIFY(t.isValid());
        if (day != -1)
            QCOMPARE(t.date(), wanted);
        if (podv > 0)
            QCOMPARE(row.value(QStringLiteral("PodvN")).toInt(), podv);
        // The table's order: oldest first.
        QVERIFY(previous <= key);
        previous = key;
    }
}

void TestRof2ctl::recordsAsCsvAndTable() {
    const CtlRun imported = Sim(Args({"import"}));
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.Describe()));
    const qint64 count = StoredRecords(Dir());

    const CtlRun csv = Ctl(Args({"records", "--format", "csv"}));
    QVERIFY2(csv.exitCode == 0, qPrintable(csv.Describe()));
    // CSV lines end in CRLF. Splitting on it with SkipEmptyParts drops the empty piece after the
    // last line, leaving the header plus one line per record.
    const QStringList lines = csv.Out().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), count + 1);
    QVERIFY(lines.first().startsWith(QStringLiteral("DateTime,RecN,PodvN,SensCnt,TDev,T01,")));
    QVERIFY(lines.first().endsWith(QStringLiteral(",T24")));
    // 28 commas make 29 columns: DateTime, RecN, PodvN, SensCnt and TDev, then T01 to T24. This
    // holds on the header and on every record.
    for (const QString& l : lines)
        QCOMPARE(l.count(QLatin1Char(',')), 28);

    std::vector<SuspensionRow> suspensions;
    {
        Rof2Store store;
        QVERIFY(store.Open(Dir()));
        QVERIFY(store.ReadSuspensions(suspensions) && !suspensions.empty());
    }
    // Without --format the output is the table. Filtering on the first registered suspension is
    // expected to leave at least one data row under the header.
    const CtlRun table = Ctl({QStringLiteral("records"), QStringLiteral("--suspension"),
                              QString::number(*suspensions.front().nomer)});
    QVERIFY2(table.exitCode == 0, qPrintable(table.Describe()));
    const QStringList rows = table.Out().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(rows.size() > 1);
    // The grid's titles and date-time texts.
    QVERIFY2(rows.first().startsWith(QStringLiteral("Дата и время")), qPrintable(rows.first()));
    QVERIFY(rows.first().contains(QStringLiteral("№подв.")));
    QVERIFY(rows.first().contains(QStringLiteral("t°1")));
    // The first 16 characters of the first data row have to read as a date and time in dd.MM.yyyy
    // hh:mm form.
    QVERIFY(
        QDateTime::fromString(rows.at(1).left(16), QStringLiteral("dd.MM.yyyy hh:mm")).isValid());
    // The record count goes to stderr, so stdout holds nothing but the table; rows.size() - 1
    // leaves out the header line.
    QVERIFY2(table.Err().contains(QStringLiteral("Записей: %1").arg(rows.size() - 1)),
             qPrintable(table.Describe()));
}

void TestRof2ctl::suspensionsListTheRegistry() {
    const CtlRun imported = Sim(Args({"import"}));
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.Describe()));
    {
        // A description that a spreadsheet would take for a formula, and one with a comma.
        Rof2Store store;
        QVERIFY(store.Open(Dir()));
        std::vector<SuspensionRow> rows;
        QVERIFY(store.ReadSuspensions(rows) && rows.size() >= 2);
        // The first two suspensions get new comments through the store. The registry is then read
        // again so the expectations follow the stored order.
        SuspensionRow one = rows[0];
        one.comment = QStringLiteral("=HYPERLINK(\"x\")");
        QVERIFY(store.UpdateSuspension(*one.nomer, one).ok);
        SuspensionRow two = rows[1];
        two.comment = QStringLiteral("Склад 3, северный угол");
        QVERIFY(store.UpdateSuspension(*two.nomer, two).ok);
    }
    std::vector<SuspensionRow> stored;
    {
        Rof2Store store;
        QVERIFY(store.Open(Dir()));
        QVERIFY(store.ReadSuspensions(stored));
    }
    QVERIFY(stored.size() >= 2);

    const CtlRun json = Ctl(Args({"--json", "suspensions"}));
    QVERIFY2(json.exitCode == 0, qPrintable(json.Describe()));
    const QJsonArray list = json.Json().object().value(QStringLiteral("suspensions")).toArray();
    // The JSON list has to have the same length and order as ReadSuspensions, matched by number
    // and sensor count.
    QCOMPARE(list.size(), qsizetype(stored.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject o = list.at(i).toObject();
        QCOMPARE(o.value(QStringLiteral("Nomer")).toInt(), *stored[size_t(i)].nomer);
        QCOMPARE(o.value(QStringLiteral("SensCnt")).toInt(), *stored[size_t(i)].sensCnt);
    }
    QCOMPARE(list.at(0).toObject().value(QStringLiteral("Comment")).toString(),
             QStringLiteral("=HYPERLINK(\"x\")"));

    const CtlRun csv = Ctl(Args({"suspensions", "--format", "csv"}));
    QVERIFY2(csv.exitCode == 0, qPrintable(csv.Describe()));
    const QStringList lines = csv.Out().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("Nomer,SensCnt,Comment"));
    // In CSV the formula-like comment is quoted, starts with an apostrophe and has its inner
    // quotes doubled, while JSON gives it back unchanged. The comment with a comma is only quoted.
    QVERIFY2(lines.at(1).endsWith(QStringLiteral(",\"'=HYPERLINK(\"\"x\"\")\"")),
             qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).endsWith(QStringLiteral(",\"Склад 3, северный угол\"")),
             qPrintable(lines.at(2)));

    const CtlRun table = Ctl(Args({"suspensions"}));
    QVERIFY2(table.exitCode == 0, qPrintable(table.Describe()));
    QVERIFY(table.Out().startsWith(QStringLiteral("№ подв.")));
    QVERIFY(table.Out().contains(QStringLiteral("Склад 3, северный угол")));
}

void TestRof2ctl::clearOnlyWhenEveryRecordIsStored() {
    // The table keeps at most 1022 records and already holds 1022 newer than anything
    // in the logger: the trimming drops every record just read, so the logger's
    // memory must stay as it is.
    {
        Rof2Store store;
        QVERIFY(store.Open(Dir()));
        QVERIFY(store.Begin());
        // The rows start 30 days ahead and are one minute apart, with distinct RecN values, so
        // each InsertRecord call is expected to insert a new row.
        const QDateTime base = QDateTime::currentDateTime().addDays(30);
        for (int i = 0; i < 1022; ++i) {
            RecordBlock r;
            r.dateTime = ToDeviceDateTime(base.addSecs(60LL * i));
            r.recN = uint32_t(900000 + i);
            r.podvN = 200;
            r.sensCnt = 1;
            r.t[0] = 1.5;
            QCOMPARE(store.InsertRecord(r), Rof2Store::InsertResult::Inserted);
        }
        QVERIFY(store.Commit());
    }
    // The limit is written after the table is filled, so the limit equals the stored count and
    // leaves no room for anything read.
    WriteIni(QStringLiteral("[Options]\nMaxRecords=1022\n"));

    const CtlRun r = Sim(Args({"--json", "import", "--clear"}));
    // Exit code 1 stands for an import that was not allowed to clear. Stderr names the MaxRecords
    // setting, and the table still holds exactly the 1022 rows put in above.
    QVERIFY2(r.exitCode == 1, qPrintable(r.Describe()));
    QVERIFY2(r.Err().contains(QStringLiteral("память РОФ-2 не очищена")), qPrintable(r.Describe()));
    QVERIFY2(r.Err().contains(QStringLiteral("Макс. к-во записей")), qPrintable(r.Describe()));
    const QJsonObject o = r.Json().object();
    QCOMPARE(o.value(QStringLiteral("cleared")).toBool(), false);
    QCOMPARE(o.value(QStringLiteral("clearAllowed")).toBool(), false);
    QVERIFY(o.value(QStringLiteral("trimmedAway")).toInt() > 0);
    QCOMPARE(StoredRecords(Dir()), qint64(1022));

    // The logger still has every record: with room in the table they all come in.
    WriteIni(QStringLiteral("[Options]\nMaxRecords=20440\n"));
    const CtlRun again = Sim(Args({"--json", "import"}));
    QVERIFY2(again.exitCode == 0, qPrintable(again.Describe()));
    QVERIFY(again.Json().object().value(QStringLiteral("newRecords")).toInt() > 100);
}

void TestRof2ctl::clearAfterACompleteImport() {
    const CtlRun r = Sim(Args({"import", "--clear"}));
    QVERIFY2(r.exitCode == 0, qPrintable(r.Describe()));
    QVERIFY2(r.Out().contains(QStringLiteral("Память РОФ-2 очищена.")), qPrintable(r.Describe()));
    const qint64 stored = StoredRecords(Dir());
    // The import has to have stored the records before clearing, and clearing has to be reported
    // on stdout.
    QVERIFY(stored > 100);

    // The cleared memory (kept in the demo logger's file) has nothing left to read.
    const CtlRun again = Sim(Args({"--json", "import"}));
    QVERIFY2(again.exitCode == 0, qPrintable(again.Describe()));
    // The cleared demo memory is kept in its file between runs, so a second import finds 0 new
    // records and the stored count stays the same.
    QCOMPARE(again.Json().object().value(QStringLiteral("newRecords")).toInt(), 0);
    QCOMPARE(StoredRecords(Dir()), stored);
}

void TestRof2ctl::clockSyncStoresTheSyncRow() {
    // A delay of 700 ms: the stored sync time has to fall between the start of the run plus 700 ms
    // and its end plus 700 ms.
    WriteIni(QStringLiteral("[Options]\nTimeRdDelay=700\n"));
    const CtlRun created = Sim(Args({"import"})); // the database
    QVERIFY2(created.exitCode == 0, qPrintable(created.Describe()));

    const QDateTime before = QDateTime::currentDateTime();
    const CtlRun r = Sim(Args({"--json", "clock", "sync"}));
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY2(r.exitCode == 0, qPrintable(r.Describe()));
    const QJsonObject o = r.Json().object();
    QCOMPARE(o.value(QStringLiteral("recorded")).toBool(), true);
    // The store is opened in its own block and is gone before clock read runs.
    std::optional<SyncRow> row;
    {
        Rof2Store store;
        QVERIFY(store.Open(Dir()));
        SyncTable table(store);
        row = table.Find(kSimulatedSerial);
    }
    QVERIFY(row && row->timeSync);
    QVERIFY(!row->timeCorr);
    // The time sent, now + the delay from ROF2.ini, with its milliseconds.
    QVERIFY2(*row->timeSync >= before.addMSecs(700) && *row->timeSync <= after.addMSecs(700),
             qPrintable(row->timeSync->toString(Qt::ISODateWithMs)));
    // The JSON syncTime has to be the stored value written with milliseconds in the
    // yyyy-MM-ddThh:mm:ss.zzz pattern.
    QCOMPARE(o.value(QStringLiteral("syncTime")).toString(),
             row->timeSync->toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")));
    // The set clock answers within a second of the computer's.
    QVERIFY(std::abs(o.value(QStringLiteral("differenceSeconds")).toInteger()) <= 1);

    // clock read shows the stored synchronisation and changes nothing.
    const CtlRun read = Sim(Args({"clock", "read"}));
    QVERIFY2(read.exitCode == 0, qPrintable(read.Describe()));
    QVERIFY2(
        read.Out().contains(QStringLiteral("Последняя синхронизация: ") +
                            row->timeSync->toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz"))),
        qPrintable(read.Describe()));
    QVERIFY(read.Out().contains(QStringLiteral("Последняя коррекция: нет")));
}

void TestRof2ctl::clockCorrectNeedsTheServiceCode_data() {
    QTest::addColumn<QString>("code"); // null: not set
    QTest::addColumn<int>("exitCode");
    // The third row differs from the code only in letter case and is still refused with exit code
    // 6, so the comparison is case-sensitive.
    QTest::newRow("no code") << QString() << 6;
    QTest::newRow("wrong code") << QStringLiteral("test-code-8") << 6;
    QTest::newRow("code in other case") << QStringLiteral("TEST-CODE-7") << 6;
    QTest::newRow("the code") << kServiceCode << 0;
}

void TestRof2ctl::clockCorrectNeedsTheServiceCode() {
    QFETCH(QString, code);
    QFETCH(int, exitCode);
    // The sync makes the database and the serial's sync row first, so the row exists in every
    // case, and the refused cases can show that timeCorr stayed unset.
    const CtlRun created = Sim(Args({"clock", "sync"}));
    QVERIFY2(created.exitCode == 0, qPrintable(created.Describe()));
    QProcessEnvironment env = env_;
    if (!code.isNull())
        env.insert(QStringLiteral("ROF2_SERVICE_CODE"), code);
    // --simulate is given in the arguments here because Sim cannot take its own environment.
    const CtlRun r = Ctl(Args({"--simulate", "--json", "clock", "correct", "-7"}), &env);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.Describe()));
    // The code is never echoed, whether it was accepted or refused.
    QVERIFY(!r.Out().contains(kServiceCode) && !r.Err().contains(kServiceCode));
    std::optional<SyncRow> row;
    {
        Rof2Store store;
        QVERIFY(store.Open(Dir()));
        SyncTable table(store);
        row = table.Find(kSimulatedSerial);
    }
    QVERIFY(row);
    if (exitCode == 0) {
        QVERIFY(row->timeCorr);
        const QJsonObject o = r.Json().object();
        QCOMPARE(o.value(QStringLiteral("echo")).toInt(), -7);
        QCOMPARE(o.value(QStringLiteral("echoed")).toBool(), true);
        // The logger keeps it: the next read shows it in force.
        const CtlRun read = Sim(Args({"--json", "clock", "read"}));
        // The correction is expected to stay in the demo logger's file, so a later clock read
        // shows -7 in force.
        QCOMPARE(read.Json().object().value(QStringLiteral("currentCorrection")).toInt(), -7);
    } else {
        QVERIFY2(r.Err().contains(QStringLiteral("ROF2_SERVICE_CODE")), qPrintable(r.Describe()));
        QVERIFY(!row->timeCorr);
    }
}

void TestRof2ctl::lockedDatabaseIsRefusedAndNothingChanges_data() {
    QTest::addColumn<QStringList>("args");
    // The reading commands info, records and suspensions are refused on a held database too, not
    // only the writing ones.
    QTest::newRow("import") << Args({"import"});
    QTest::newRow("import --clear") << Args({"import", "--clear"});
    QTest::newRow("clock sync") << Args({"clock", "sync"});
    QTest::newRow("info") << Args({"info"});
    QTest::newRow("records") << Args({"records"});
    QTest::newRow("suspensions") << Args({"suspensions"});
}

void TestRof2ctl::lockedDatabaseIsRefusedAndNothingChanges() {
    QFETCH(QStringList, args);
    const CtlRun created = Sim(Args({"import"}));
    QVERIFY2(created.exitCode == 0, qPrintable(created.Describe()));
    // The demo file's bytes are saved first, so a run that opened and rewrote the simulated logger
    // would show up below.
    const QString demoFile = QDir(Dir()).filePath(sim::DemoLogger::kFileName);
    QFile demo(demoFile);
    QVERIFY(demo.open(QIODevice::ReadOnly));
    const QByteArray demoBefore = demo.readAll();
    demo.close();
    const qint64 records = StoredRecords(Dir());

    // r is declared outside the block so the holding store is gone, and the lock released, before
    // StoredRecords opens its own store.
    CtlRun r;
    {
        // The window holds its database as this store does (exclusive locking).
        Rof2Store window;
        QVERIFY(window.Open(Dir()));
        r = Sim(args);
    }
    QVERIFY2(r.exitCode == 5, qPrintable(r.Describe()));
    QVERIFY2(r.Err().contains(QStringLiteral("занята другой программой")),
             qPrintable(r.Describe()));
    QVERIFY2(r.Err().contains(QStringLiteral("ничего не изменено")), qPrintable(r.Describe()));
    QCOMPARE(StoredRecords(Dir()), records);
    QVERIFY(demo.open(QIODevice::ReadOnly));
    QCOMPARE(demo.readAll(), demoBefore); // the simulated logger was not even opened
}

// Starts the real window with the same environment and data folder, then polls rof2ctl every 200
// ms until it is refused with exit code 5.
void TestRof2ctl::theRunningWindowHoldsTheDatabase() {
    QProcess window;
    window.setProcessEnvironment(env_);
    window.start(QStringLiteral(ROF2_SERVICE_BIN),
                 {QStringLiteral("--simulate"), QStringLiteral("--data-dir"), Dir()});
    QVERIFY(window.waitForStarted(10000));
    // Once the window has opened its database, rof2ctl finds it held.
    CtlRun r;
    QElapsedTimer t;
    t.start();
    do {
        QTest::qWait(200);
        r = Ctl(Args({"--simulate", "import"}));
    } while (r.exitCode != 5 && window.state() == QProcess::Running && t.elapsed() < 30000);
    QVERIFY2(r.exitCode == 5, qPrintable(r.Describe()));
    QVERIFY2(r.Err().contains(QStringLiteral("занята другой программой")),
             qPrintable(r.Describe()));
    // A refused import must not print its result line.
    QVERIFY(!r.Out().contains(QStringLiteral("Новых записей")));
    const CtlRun sync = Ctl(Args({"--simulate", "clock", "sync"}));
    QVERIFY2(sync.exitCode == 5, qPrintable(sync.Describe()));

    window.terminate(); // closes as "Выход" does
    // The window has to have exited before rof2ctl runs again, so the database is no longer held
    // and records succeeds.
    QVERIFY(window.waitForFinished(30000));
    // Let go by the window, the database is rof2ctl's to use.
    const CtlRun after = Ctl(Args({"records"}));
    QVERIFY2(after.exitCode == 0, qPrintable(after.Describe()));
}

void TestRof2ctl::traceGoesToStderrInTheLogPaneFormat() {
    const CtlRun created = Sim(Args({"import"}));
    QVERIFY2(created.exitCode == 0, qPrintable(created.Describe()));
    // Without --trace, no exchange lines appear on stderr.
    QVERIFY(!created.Err().contains(QStringLiteral("Tx:")));
    const CtlRun r = Sim(Args({"--trace", "clock", "read"}));
    QVERIFY2(r.exitCode == 0, qPrintable(r.Describe()));
    const QStringList lines = r.Err().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The exchange number, then the request and the reply, time-stamped.
    const qsizetype tx = lines.indexOf(QRegularExpression(
        QStringLiteral("^\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  Tx: 86 [0-9A-F]{2}$")));
    QVERIFY2(tx > 0, qPrintable(r.Describe()));
    QCOMPARE(lines.at(tx - 1), QStringLiteral("1"));
    // The reply line follows the request: RC 00 and then eight bytes in hex.
    QVERIFY(lines.at(tx + 1).contains(
        QRegularExpression(QStringLiteral("  RC: 00( [0-9A-F]{2}){8}$"))));
    QVERIFY(!r.Out().contains(QStringLiteral("Tx:")));

    const CtlRun quiet = Sim(Args({"clock", "read"}));
    QVERIFY(!quiet.Err().contains(QStringLiteral("Tx:")));
}

void TestRof2ctl::pipedImportDrawsNoBar() {
    const CtlRun r = Sim(Args({"import"}));
    QVERIFY2(r.exitCode == 0, qPrintable(r.Describe()));
    // When run through pipes, stderr may contain neither a carriage return nor the start of a
    // filled bar.
    QVERIFY2(!r.err.contains('\r') && !r.Err().contains(QStringLiteral("[#")),
             qPrintable(r.Describe()));
}

void TestRof2ctl::terminalImportDrawsTheBar_data() {
    QTest::addColumn<bool>("trace");
    QTest::newRow("import") << false;
    // The trace lines share the stream: no bar between them.
    QTest::newRow("import with the trace") << true;
}

void TestRof2ctl::terminalImportDrawsTheBar() {
    QFETCH(bool, trace);
    // script(1) gives the tool a terminal of its own (stdout and stderr on it).
    const QString command = QStringLiteral("%1 --simulate --data-dir %2%3 import")
                                .arg(QStringLiteral(ROF2CTL_BIN), Dir(),
                                     trace ? QStringLiteral(" --trace") : QString());
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start(QStringLiteral("script"),
            {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The first text is the empty bar redrawn after a carriage return. The last is the full bar
    // followed by CRLF, as the terminal writes the line ending.
    const QString first = QStringLiteral("\rЧтение памяти РОФ-2 [%1]   0/511 блоков")
                              .arg(QString(cli::ProgressBar::kWidth, QLatin1Char('-')));
    const QString last = QStringLiteral("\rЧтение памяти РОФ-2 [%1] 511/511 блоков\r\n")
                             .arg(QString(cli::ProgressBar::kWidth, QLatin1Char('#')));
    // With --trace, neither bar text may appear, while the import result still has to.
    QCOMPARE(out.contains(first), !trace);
    QCOMPARE(out.contains(last), !trace);
    QVERIFY(out.contains(QStringLiteral("Новых записей: ")));
    if (!trace) // the bar's line is ended before the result
        QVERIFY(out.indexOf(last) < out.indexOf(QStringLiteral("Новых записей: ")));
    else
        QVERIFY(out.contains(QStringLiteral("Tx: 20")));
}

void TestRof2ctl::progressLineCountsBlocks_data() {
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("expected");
    const QString empty(cli::ProgressBar::kWidth, QLatin1Char('-'));
    const QString full(cli::ProgressBar::kWidth, QLatin1Char('#'));
    // For the range 64 to 32768 the expected texts count blocks, 0/511 at the start and 511/511 at
    // the end. Each count is padded to the width of its total, which gives the three characters of
    // "  0" and the two of " 5".
    QTest::newRow("start") << 0 << 64 << 32768 << 64
                           << QStringLiteral("Чтение памяти РОФ-2 [%1]   0/511 блоков").arg(empty);
    QTest::newRow("all read")
        << 0 << 64 << 32768 << 32768
        << QStringLiteral("Чтение памяти РОФ-2 [%1] 511/511 блоков").arg(full);
    // Phase 1 is the trimming phase: position 5 out of 0 to 10 fills half the bar with '#' and
    // leaves the other half '-'.
    QTest::newRow("half trimmed")
        << 1 << 0 << 10 << 5
        << QStringLiteral("Удаление лишних записей [%1%2]  5/10 записей")
               .arg(QString(cli::ProgressBar::kWidth / 2, QLatin1Char('#')),
                    QString(cli::ProgressBar::kWidth / 2, QLatin1Char('-')));
}

void TestRof2ctl::progressLineCountsBlocks() {
    QFETCH(int, phase);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, position);
    QFETCH(QString, expected);
    const ImportProgress p{phase ? ImportPhase::Trimming : ImportPhase::Reading, minimum, maximum,
                           position};
    QCOMPARE(cli::ProgressBar::Line(p), expected);
}

void TestRof2ctl::autoImportExampleStartsTheImport() {
    // Reads a file from the packaging folder next to the test sources, or gives an empty string
    // when it cannot be opened.
    auto read = [](const char* name) {
        QFile f(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../packaging/") + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // Keeps each line trimmed and drops blank lines and lines starting with '#', so only real
    // rules and settings are compared.
    auto ruleLines = [](const QString& text) {
        QStringList lines;
        for (const QString& l : text.split(QLatin1Char('\n')))
            if (!l.trimmed().isEmpty() && !l.trimmed().startsWith(QLatin1Char('#')))
                lines << l.trimmed();
        return lines;
    };
    const QStringList access = ruleLines(read("60-rof2-logger.rules"));
    const QStringList autoImport = ruleLines(read("90-rof2-autoimport.rules"));
    // The auto-import file must hold exactly one rule.
    QCOMPARE(autoImport.size(), 1);
    const QString rule = autoImport.first();
    // The same device as the rule that gives access to it: the whole product string.
    const QString product = QStringLiteral("ATTR{product}==\"ROF-2\"");
    QVERIFY(access.first().contains(product));
    QVERIFY(rule.contains(product));
    QVERIFY(rule.contains(QStringLiteral("ACTION!=\"remove\"")));
    QVERIFY(rule.contains(QStringLiteral("ENV{DEVTYPE}==\"usb_device\"")));
    QVERIFY(rule.contains(QStringLiteral("TAG+=\"systemd\"")));
    // Asks for the service without giving any right of its own.
    QVERIFY(rule.contains(QStringLiteral("ENV{SYSTEMD_USER_WANTS}+=\"rof2-autoimport.service\"")));
    QVERIFY(!rule.contains(QStringLiteral("MODE")) && !rule.contains(QStringLiteral("GROUP")) &&
            !rule.contains(QStringLiteral("RUN")));

    const QStringList service = ruleLines(read("rof2-autoimport.service"));
    QVERIFY(service.contains(QStringLiteral("[Service]")));
    QVERIFY(service.contains(QStringLiteral("Type=oneshot")));
    const QStringList exec = service.filter(QRegularExpression(QStringLiteral("^ExecStart=")));
    QCOMPARE(exec.size(), 1);
    // mid(10) cuts the ten characters of "ExecStart=". The program path must end in /rof2ctl and
    // must be followed by the single argument import.
    const QStringList call = exec.first().mid(10).split(QLatin1Char(' '));
    QVERIFY(call.first().endsWith(QStringLiteral("/rof2ctl")));
    QCOMPARE(call.mid(1), QStringList{QStringLiteral("import")});
}

// QTEST_GUILESS_MAIN runs the suite under a QCoreApplication, with no GUI, since each window in
// these tests is a separate process.
QTEST_GUILESS_MAIN(TestRof2ctl)
#include "tst_rof2ctl.moc"
