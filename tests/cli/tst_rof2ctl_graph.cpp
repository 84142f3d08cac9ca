// rof2ctl graph as a process: the picture of a suspension's temperatures written whole, or
// not at all with "Нет данных" where no point would be drawn, and every bad argument refused
// before the database is opened.
#include "ctlprocess.h"

#include "database/rof2store.h"
#include "device/qdevicetime.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <vector>

using namespace rof2;
using rof2::test::CtlRun;

namespace {

// Exit codes of the child that these tests expect: no data to draw, the picture not written, a
// rejected argument, and the database not opened.
constexpr int kNoData = 7;
constexpr int kOutput = 8;
constexpr int kUsage = 2;
constexpr int kDatabase = 5;

// Suspension 7's records are hourly from this moment, so i = 16 is 02.05.2024 00:00 and i = 29 is
// 02.05.2024 13:00.
const QDateTime kMorning(QDate(2024, 5, 1), QTime(8, 0));

// Builds a QStringList from literals, each decoded as UTF-8.
QStringList Args(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* a : list)
        out << QString::fromUtf8(a);
    return out;
}

} // namespace

// Runs rof2ctl graph as a child process; initTestCase seeds one data folder, and cleanup removes
// the picture after each test function so existence checks start from nothing.
class TestRof2ctlGraph : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    QTemporaryDir data_;
    QProcessEnvironment env_;

    // Every picture goes to the same g.png inside the data folder.
    QString Png() const { return QDir(data_.path()).filePath(QStringLiteral("g.png")); }
    CtlRun Ctl(QStringList args) {
        args.prepend(data_.path());
        args.prepend(QStringLiteral("--data-dir"));
        return test::RunCtl(args, env_);
    }

private slots:
    void initTestCase();
    void cleanup() { QFile::remove(Png()); }
    void pictures_data();
    void pictures();
    void badUsage_data();
    void badUsage();
    void jsonResult();
    void missingFolder();
};

void TestRof2ctlGraph::initTestCase() {
    QVERIFY(home_.isValid() && data_.isValid());
    const QString ini = QDir(home_.path()).filePath(QStringLiteral("install.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Install]\nServiceAccessCode=code\nTablePassword=x\n");
    f.close();
    env_ = test::CtlEnvironment(home_.path(), ini);

    // Suspension 7: three levels over two days, values missing here and there; suspension 9:
    // its first sensor never answers.
    Rof2Store store;
    QVERIFY2(store.Open(data_.path()), qPrintable(store.ErrorText()));
    QVERIFY(store.InsertSuspension({7, 3, {}}));
    QVERIFY(store.InsertSuspension({9, 2, {}}));
    // Numbers all 32 records 1 to 32 across both suspensions, since add increments it before each
    // insert.
    uint32_t recN = 0;
    // Each entry of levels fills one sensor slot; std::nullopt leaves that level without a
    // reading, and sensCnt is the number of entries.
    auto add = [&](const QDateTime& at, int podvN, std::vector<std::optional<double>> levels) {
        RecordBlock r;
        r.dateTime = ToDeviceDateTime(at);
        r.recN = ++recN;
        r.podvN = podvN;
        r.sensCnt = int(levels.size());
        for (size_t i = 0; i < levels.size(); ++i)
            r.t[i] = levels[i];
        QVERIFY(store.InsertRecord(r) == Rof2Store::InsertResult::Inserted);
    };
    // Level 1 is missing for i = 3, 13 and 23, leaving 27 points of 30; levels 2 and 3 always have
    // a value, so all levels give 27 + 30 + 30 = 87.
    for (int i = 0; i < 30; ++i)
        add(kMorning.addSecs(3600 * i), 7,
            {i % 10 == 3 ? std::nullopt : std::optional<double>(10.0 + i % 7), 12.0 + i % 5, 13.0});
    // Suspension 9's first level never has a value, its second has two, at 08:01 and 10:00.
    add(kMorning.addSecs(60), 9, {std::nullopt, 4.0});
    add(kMorning.addSecs(7200), 9, {std::nullopt, 4.5});
}

void TestRof2ctlGraph::pictures_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QSize>("size");   // of the picture written; invalid: none written
    QTest::addColumn<QString>("says"); // on stdout when written, else on stderr

    // With no --level or --size the picture is 1000x600 and shows level 1.
    QTest::newRow("level 1") << Args({"--suspension", "7"}) << 0 << QSize(1000, 600) << "точек: 27";
    QTest::newRow("level 2, size")
        << Args({"--suspension", "7", "--level", "2", "--size", "640x400"}) << 0 << QSize(640, 400)
        << "точек: 30";
    QTest::newRow("all levels") << Args({"--suspension", "7", "--all-levels"}) << 0
                                << QSize(1000, 600) << "точек: 87";
    // On 02.05.2024 suspension 7 has i = 16 to 29, fourteen records, minus the gap at i = 23: 13
    // points.
    QTest::newRow("one day") << Args({"--suspension", "7", "--date", "02.05.2024"}) << 0
                             << QSize(1000, 600) << "точек: 13";
    QTest::newRow("a day without records") << Args({"--suspension", "7", "--date", "03.05.2024"})
                                           << kNoData << QSize() << "Нет данных";
    QTest::newRow("first sensors all empty")
        << Args({"--suspension", "9"}) << kNoData << QSize() << "Нет данных";
    QTest::newRow("its second level")
        << Args({"--suspension", "9", "--level", "2"}) << 0 << QSize(1000, 600) << "точек: 2";
    // Suspension 8 was never registered; it counts as no data, not as an error.
    QTest::newRow("no such suspension")
        << Args({"--suspension", "8"}) << kNoData << QSize() << "Нет данных";
}

void TestRof2ctlGraph::pictures() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QSize, size);
    QFETCH(QString, says);
    const CtlRun r = Ctl(QStringList{QStringLiteral("graph")} + args +
                         QStringList{QStringLiteral("--png"), Png()});
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.Describe()));
    QVERIFY2((size.isValid() ? r.Out() : r.Err()).contains(says), qPrintable(r.Describe()));
    // The file exists exactly when a picture is expected: no-data runs leave nothing behind.
    QCOMPARE(QFile::exists(Png()), size.isValid());
    if (!size.isValid())
        return;
    QImageReader reader(Png());
    QCOMPARE(QByteArray(reader.format()), QByteArray("png"));
    // QImageReader reads format and size from the file's header, without decoding the whole
    // picture.
    QCOMPARE(reader.size(), size);
}

void TestRof2ctlGraph::badUsage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no suspension") << Args({"graph", "--png", "x.png"}) << "--suspension";
    QTest::newRow("no picture") << Args({"graph", "--suspension", "7"}) << "--png";
    // Suspensions run from 1 to 256 and levels from 1 to 24, per the messages the rows expect.
    QTest::newRow("suspension 0") << Args({"graph", "--suspension", "0", "--png", "x.png"})
                                  << "от 1 до 256";
    QTest::newRow("level and all levels")
        << Args({"graph", "--suspension", "7", "--level", "2", "--all-levels", "--png", "x.png"})
        << "нельзя указать вместе";
    QTest::newRow("level 25") << Args({"graph", "--suspension", "7", "--level", "25", "--png",
                                       "x.png"})
                              << "от 1 до 24";
    QTest::newRow("date form") << Args({"graph", "--suspension", "7", "--date", "2024-05-02",
                                        "--png", "x.png"})
                               << "ДД.ММ.ГГГГ";
    QTest::newRow("size form") << Args({"graph", "--suspension", "7", "--size", "big", "--png",
                                        "x.png"})
                               << "ШxВ";
    // A well-formed size can still be refused for being too large, with the same message.
    QTest::newRow("size too large")
        << Args({"graph", "--suspension", "7", "--size", "20000x20000", "--png", "x.png"}) << "ШxВ";
    QTest::newRow("unknown option")
        << Args({"graph", "--suspension", "7", "--png", "x.png", "--colour", "red"}) << "--colour";
}

// Every row must end with kUsage, whichever argument is at fault.
void TestRof2ctlGraph::badUsage() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // In a folder without a database: refused before anything is opened.
    QTemporaryDir empty;
    args.prepend(empty.path());
    args.prepend(QStringLiteral("--data-dir"));
    const CtlRun r = test::RunCtl(args, env_);
    QVERIFY2(r.exitCode == kUsage, qPrintable(r.Describe()));
    QVERIFY2(r.Err().contains(message), qPrintable(r.Describe()));
    // The folder stays empty: a refused run creates neither a database file nor a picture.
    QVERIFY(QDir(empty.path()).isEmpty());
}

void TestRof2ctlGraph::jsonResult() {
    CtlRun r =
        Ctl({QStringLiteral("--json"), QStringLiteral("graph"), QStringLiteral("--suspension"),
             QStringLiteral("7"), QStringLiteral("--png"), Png()});
    QVERIFY2(r.exitCode == 0, qPrintable(r.Describe()));
    // 27 points, as in the "level 1" row: --json changes how the result is reported, not what is
    // drawn.
    QJsonObject o = r.Json().object();
    QCOMPARE(o.value(QStringLiteral("ok")).toBool(), true);
    QCOMPARE(o.value(QStringLiteral("points")).toInt(), 27);
    QCOMPARE(o.value(QStringLiteral("file")).toString(), Png());

    // No data: the same object says so, and no file is written.
    QFile::remove(Png());
    r = Ctl({QStringLiteral("--json"), QStringLiteral("graph"), QStringLiteral("--suspension"),
             QStringLiteral("9"), QStringLiteral("--png"), Png()});
    QCOMPARE(r.exitCode, kNoData);
    o = r.Json().object();
    QCOMPARE(o.value(QStringLiteral("ok")).toBool(), false);
    QCOMPARE(o.value(QStringLiteral("error")).toString(), QStringLiteral("Нет данных"));
    QVERIFY(!QFile::exists(Png()));

    // A folder that is not there: the picture cannot be written.
    const QString nowhere = QDir(data_.path()).filePath(QStringLiteral("no/such/g.png"));
    r = Ctl({QStringLiteral("graph"), QStringLiteral("--suspension"), QStringLiteral("7"),
             QStringLiteral("--png"), nowhere});
    // The missing no/such folders are not created for the picture; the run ends with kOutput.
    QVERIFY2(r.exitCode == kOutput, qPrintable(r.Describe()));
    QVERIFY(r.Err().contains(QStringLiteral("Не удалось записать рисунок")));
    QVERIFY(!QFile::exists(nowhere));
}

void TestRof2ctlGraph::missingFolder() {
    // A --data-dir that does not exist ends with kDatabase before any picture is written.
    const CtlRun r =
        test::RunCtl({QStringLiteral("--data-dir"), data_.path() + QStringLiteral("/missing"),
                      QStringLiteral("graph"), QStringLiteral("--suspension"), QStringLiteral("7"),
                      QStringLiteral("--png"), Png()},
                     env_);
    QVERIFY2(r.exitCode == kDatabase, qPrintable(r.Describe()));
    QVERIFY(!QFile::exists(Png()));
}

// QTEST_MAIN creates an application object suited to the linked Qt modules.
QTEST_MAIN(TestRof2ctlGraph)
#include "tst_rof2ctl_graph.moc"
