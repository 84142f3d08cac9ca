// rof2ctl as a process on the real libusb backend, against a logger emulated on
// the USB bus under umockdev: the child runs under the same testbed as this test.
#include "ctlprocess.h"
#include "device/emulatedbus.h"

#include "database/rof2store.h"
#include "device/recordblock.h"
#include "simulator/loggermodel.h"
#include "simulator/memoryimage.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace rof2;
using rof2::test::CtlRun;
using rof2::test::EmulatedBus;
using rof2::test::EmulatedDevice;

namespace {

// Turns a brace list of C strings into a QStringList, reading each one as UTF-8, so data rows can
// spell their arguments without wrapping every word in QStringLiteral.
QStringList Args(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* a : list)
        out << QString::fromUtf8(a);
    return out;
}

// Everything one test needs; the bus goes last, after every child has ended.
struct Rig {
    EmulatedBus bus;
    // The logger's memory and fault switches live here, in the test process. Tests change `faults`
    // between runs, and the next child process sees the change.
    sim::LoggerModel model;
    QTemporaryDir home;
    QTemporaryDir data;
    // Copied from the image options after generation. Stored counts are compared against it, both
    // the full count and partial counts that must lie strictly between 0 and it.
    int records = 0; // records in the logger's memory
    QProcessEnvironment env;

    Rig() {
        // The fixed seed gives the same memory image on every run. The image's end time is set an
        // hour before the current time.
        sim::ImageOptions image;
        image.seed = 11;
        image.end = QDateTime::currentDateTime().addSecs(-3600);
        image.records = 300;
        sim::GenerateImage(model, image);
        records = image.records;
        // Made after the testbed, whose folder the child finds through UMOCKDEV_DIR.
        env = test::CtlEnvironment(home.path(), home.filePath(QStringLiteral("none.ini")));
    }
    // Plugs a device backed by this rig's model, with default options. It returns the bus's handle
    // for that device, which killedImportLeavesASoundDatabase passes to Unplug.
    int PlugLogger() {
        EmulatedDevice d;
        d.model = &model;
        return bus.Plug(d);
    }
    // Writes ROF2.ini into the folder the child is given through --data-dir. A failed QVERIFY here
    // returns from this helper only, and the calling test goes on.
    void WriteIni(const QByteArray& text) {
        QFile f(QDir(data.path()).filePath(QStringLiteral("ROF2.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Puts --data-dir ahead of the test's own arguments, so every child run uses this rig's
    // temporary data folder.
    CtlRun Ctl(const QStringList& args) {
        return test::RunCtl(QStringList{QStringLiteral("--data-dir"), data.path()} + args, env);
    }
    // Opens a fresh store after the child has ended. It returns -1 when the store will not open,
    // so a failed open cannot pass a comparison against 0.
    qint64 Stored() {
        Rof2Store store;
        return store.Open(data.path()) ? store.RecordCount() : -1;
    }
    QString IntegrityCheck() {
        Rof2Store store;
        if (!store.Open(data.path()))
            return store.ErrorText();
        QSqlQuery q(store.Database());
        if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next())
            return QStringLiteral("no answer");
        return q.value(0).toString();
    }
    // Leaves a database in the data folder before the child runs. importOverUsb and the interrupt
    // tests skip this and let the import make the database.
    void CreateDatabase() {
        Rof2Store store;
        QVERIFY(store.Open(data.path()));
    }
};

// Starts `rof2ctl --trace import` and waits until the request of exchange `exchange`
// has gone out (the logger is silent from that exchange on, so the child then waits
// for a reply with the import's transaction open).
bool StartImportAndWaitFor(Rig& rig, QProcess& p, int exchange) {
    // Starts the child without waiting for it, unlike RunCtl, so stderr can be read while the
    // import runs. The --trace option is what puts the exchange numbers and "Tx:" on stderr for
    // the loop below.
    test::StartCtl(p,
                   {QStringLiteral("--data-dir"), rig.data.path(), QStringLiteral("--trace"),
                    QStringLiteral("import")},
                   rig.env);
    if (!p.waitForStarted(10000))
        return false;
    QByteArray err;
    // The number is framed by newlines so that waiting for exchange 20 does not match inside "200"
    // or "120".
    const QByteArray number = "\n" + QByteArray::number(exchange) + "\n";
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        // A one-second read timeout alone does not fail. Only a child that has stopped running
        // does, and the overall limit is 60 s.
        if (!p.waitForReadyRead(1000) && p.state() != QProcess::Running)
            return false;
        // Stderr is gathered across reads, because a number and its "Tx:" may arrive in different
        // chunks.
        err += p.readAllStandardError();
        const qsizetype at = err.indexOf(number);
        // Finding the number is not enough: a "Tx:" must follow it, which means the request of
        // that exchange has been written out.
        if (at >= 0 && err.indexOf("Tx:", at) >= 0)
            return true;
    }
    return false;
}

} // namespace

class TestRof2ctlUsb : public QObject {
    Q_OBJECT
private slots:
    void noLoggerOnTheBus_data();
    void noLoggerOnTheBus();
    void busyLoggerIsALinkFailure();
    void infoOfTheEmulatedLogger();
    void importOverUsb();
    void silentLoggerIsALinkFailure_data();
    void silentLoggerIsALinkFailure();
    void interruptCommitsWhatWasRead_data();
    void interruptCommitsWhatWasRead();
    void killedImportLeavesASoundDatabase();
};

void TestRof2ctlUsb::noLoggerOnTheBus_data() {
    // Each row is a command that needs the logger. The --json rows also check the JSON body.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("info") << Args({"info"});
    QTest::newRow("info --json") << Args({"--json", "info"});
    QTest::newRow("import") << Args({"import"});
    QTest::newRow("clock read") << Args({"clock", "read"});
    QTest::newRow("clock sync") << Args({"--json", "clock", "sync"});
}

void TestRof2ctlUsb::noLoggerOnTheBus() {
    QFETCH(QStringList, args);
    Rig rig;
    rig.CreateDatabase();
    const CtlRun r = rig.Ctl(args);
    QVERIFY2(r.exitCode == 3, qPrintable(r.Describe()));
    QVERIFY2(r.Err().contains(QStringLiteral("РОФ-2 не подключен")), qPrintable(r.Describe()));
    if (args.contains(QStringLiteral("--json"))) {
        const QJsonObject o = r.Json().object();
        // The default of true makes a missing "ok" key fail the comparison, rather than pass as
        // false. The same holds for "connected" below.
        QCOMPARE(o.value(QStringLiteral("ok")).toBool(true), false);
        QCOMPARE(o.value(QStringLiteral("exitCode")).toInt(), 3);
        if (args.contains(QStringLiteral("info")))
            QCOMPARE(o.value(QStringLiteral("connected")).toBool(true), false);
    }
}

void TestRof2ctlUsb::busyLoggerIsALinkFailure() {
    Rig rig;
    EmulatedDevice d;
    d.model = &rig.model;
    // The device is on the bus but reported as claimed by another program. Finding it succeeds,
    // opening it fails, and this ends with exit code 4, not 3.
    d.claimedElsewhere = true;
    rig.bus.Plug(d);
    rig.CreateDatabase();
    const CtlRun r = rig.Ctl(Args({"import"}));
    QVERIFY2(r.exitCode == 4, qPrintable(r.Describe()));
    QVERIFY2(r.Err().contains(QStringLiteral(
                 "РОФ-2 найден, но не открыт: ROF-2: устройство занято другой программой")),
             qPrintable(r.Describe()));
    // The result is 0 rather than -1: the database made by CreateDatabase still opens and holds
    // nothing.
    QCOMPARE(rig.Stored(), qint64(0));
}

void TestRof2ctlUsb::infoOfTheEmulatedLogger() {
    Rig rig;
    rig.model.voltage = 3.69; // (3.69 - 3.2) / 0.98: half charged
    rig.model.temperature = -4.5;
    rig.PlugLogger();
    rig.CreateDatabase();
    const CtlRun text = rig.Ctl(Args({"info"}));
    QVERIFY2(text.exitCode == 0, qPrintable(text.Describe()));
    for (const QString& line :
         {QStringLiteral("РОФ-2 подключен"), QStringLiteral("Устройство: ROF-2"),
          QStringLiteral("Серийный номер: 0000123"), QStringLiteral("Версия устройства: 1.0A"),
          QStringLiteral("Скорость USB: LS or FS"),
          QStringLiteral("Аккумулятор: 3.69 В, заряд 50%, зарядка окончена"),
          QStringLiteral("Температура РОФ-2: -4.5 °C"), QStringLiteral("Разница во времени, с: 0")})
        QVERIFY2(text.Out().contains(line), qPrintable(line + QLatin1Char('\n') + text.Describe()));

    const CtlRun json = rig.Ctl(Args({"--json", "info"}));
    QVERIFY2(json.exitCode == 0, qPrintable(json.Describe()));
    const QJsonObject o = json.Json().object();
    QCOMPARE(o.value(QStringLiteral("serialNumber")).toString(), QStringLiteral("0000123"));
    QCOMPARE(o.value(QStringLiteral("battery"))
                 .toObject()
                 .value(QStringLiteral("chargePercent"))
                 .toInt(),
             50);
    QCOMPARE(o.value(QStringLiteral("loggerTemperature")).toDouble(), -4.5);
    // Only the presence of loggerTime is checked, since its value follows the current clock.
    QVERIFY(o.value(QStringLiteral("clock")).toObject().contains(QStringLiteral("loggerTime")));
}

void TestRof2ctlUsb::importOverUsb() {
    Rig rig;
    // Two records of suspension 256, which the registry (numbers up to 255) refuses.
    for (int block : {100, 110}) {
        // The block's bytes start at kFirstBlockAddress plus block times kBlockSize; block 110
        // starts 110 * kBlockSize bytes past the first block. The block is decoded, its suspension
        // number is changed, and it is written back with SetRecord.
        const auto at = rig.model.Memory().begin() + kFirstBlockAddress + block * kBlockSize;
        const BlockDecodeResult d =
            DecodeBlock(std::span<const uint8_t>(at, kBlockSize), kBlockSize);
        QCOMPARE(d.status, BlockStatus::Ok);
        RecordBlock rec = d.record;
        rec.podvN = 256;
        rig.model.SetRecord(block, rec);
    }
    rig.PlugLogger();
    const CtlRun r = rig.Ctl(Args({"--json", "import"}));
    QVERIFY2(r.exitCode == 0, qPrintable(r.Describe()));
    // Said once per number and import; the records are stored all the same.
    QCOMPARE(r.Err().count(QStringLiteral("подвеска не внесена в реестр подвесок")), 1);
    const QJsonObject o = r.Json().object();
    // newRecords counts every record, the two with suspension 256 included.
    QCOMPARE(o.value(QStringLiteral("newRecords")).toInt(), rig.records);
    QCOMPARE(o.value(QStringLiteral("blocksRead")).toInt(), 511);
    QCOMPARE(rig.Stored(), qint64(rig.records));
    // 511 memory reads; the logger is left alone otherwise.
    QCOMPARE(rig.model.exchanges(), 511);
}

void TestRof2ctlUsb::silentLoggerIsALinkFailure_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("silentFrom");
    // silentFrom is the first exchange the model leaves unanswered. 1 silences the logger from the
    // start; 100 lets the import read some blocks before the silence.
    QTest::newRow("info") << Args({"info"}) << 1;
    QTest::newRow("clock read") << Args({"clock", "read"}) << 1;
    QTest::newRow("import, from the first block") << Args({"import"}) << 1;
    QTest::newRow("import, from block 100") << Args({"import"}) << 100;
}

void TestRof2ctlUsb::silentLoggerIsALinkFailure() {
    QFETCH(QStringList, args);
    QFETCH(int, silentFrom);
    Rig rig;
    rig.model.faults.silentFromExchange = silentFrom;
    rig.PlugLogger();
    rig.CreateDatabase();
    // The interrupt tests use a much larger RcTimeout, so that their child is still waiting when
    // the signal comes. This test uses a small one.
    rig.WriteIni("[Connection]\nRcTimeout=200\n");
    const CtlRun r = rig.Ctl(args);
    QVERIFY2(r.exitCode == 4, qPrintable(r.Describe()));
    QVERIFY2(r.Err().contains(QStringLiteral("нет ответа от РОФ-2")), qPrintable(r.Describe()));
    if (args.first() == QLatin1String("import")) {
        // What was read before the logger fell silent is kept.
        const qint64 stored = rig.Stored();
        // When silent from the first exchange, nothing is stored. When silent from block 100, some
        // records are stored, but fewer than all of them.
        QVERIFY(silentFrom == 1 ? stored == 0 : stored > 0 && stored < rig.records);
    }
}

void TestRof2ctlUsb::interruptCommitsWhatWasRead_data() {
    QTest::addColumn<int>("signal");
    // Both signals must end the import the same way: a normal exit with code 130, after committing
    // what was read.
    QTest::newRow("Ctrl+C") << int(SIGINT);
    QTest::newRow("systemd stopping the service") << int(SIGTERM);
}

void TestRof2ctlUsb::interruptCommitsWhatWasRead() {
    QFETCH(int, signal);
    Rig rig;
    rig.model.faults.silentFromExchange = 200;
    rig.PlugLogger();
    rig.WriteIni("[Connection]\nRcTimeout=2000\n");
    QProcess p;
    QVERIFY(StartImportAndWaitFor(rig, p, 200));
    ::kill(static_cast<pid_t>(p.processId()), signal);
    QVERIFY(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // NormalExit means the child caught the signal and left with its own exit code, rather than
    // being ended by the signal.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 130, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("чтение прервано")), qPrintable(err));
    const qint64 stored = rig.Stored();
    QVERIFY2(stored > 0 && stored < rig.records, qPrintable(QString::number(stored)));
    QCOMPARE(rig.IntegrityCheck(), QStringLiteral("ok"));

    // The logger kept everything: the next import brings the rest.
    rig.model.faults.silentFromExchange = 0;
    // The second import must bring the total to exactly `records`. That holds only if the records
    // committed before the interrupt are not stored twice.
    const CtlRun again = rig.Ctl(Args({"import"}));
    QVERIFY2(again.exitCode == 0, qPrintable(again.Describe()));
    QCOMPARE(rig.Stored(), qint64(rig.records));
}

void TestRof2ctlUsb::killedImportLeavesASoundDatabase() {
    Rig rig;
    // The child hangs at exchange 300 with its transaction open. SIGKILL then ends it before any
    // commit can happen.
    rig.model.faults.silentFromExchange = 300;
    const int logger = rig.PlugLogger();
    rig.WriteIni("[Connection]\nRcTimeout=5000\n");
    QProcess p;
    QVERIFY(StartImportAndWaitFor(rig, p, 300));
    p.kill(); // SIGKILL, with the import's transaction open
    QVERIFY(p.waitForFinished(30000));
    // SIGKILL cannot be caught, so QProcess reports a crash rather than an exit code.
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);

    QCOMPARE(rig.IntegrityCheck(), QStringLiteral("ok"));
    // Nothing of the killed read was committed; the logger still has it all.
    QCOMPARE(rig.Stored(), qint64(0));
    // The silence is switched off before the new device is plugged in, so the import after the
    // replug gets answers to every exchange.
    rig.model.faults.silentFromExchange = 0;
    // The kernel gives a dead process's claim back; the emulated bus does not see the
    // process end, so the logger comes back as a device plugged in anew.
    rig.bus.Unplug(logger);
    rig.PlugLogger();
    const CtlRun again = rig.Ctl(Args({"import"}));
    QVERIFY2(again.exitCode == 0, qPrintable(again.Describe()));
    QCOMPARE(rig.Stored(), qint64(rig.records));
    QCOMPARE(rig.IntegrityCheck(), QStringLiteral("ok"));
}

QTEST_GUILESS_MAIN(TestRof2ctlUsb)
#include "tst_rof2ctl_usb.moc"
