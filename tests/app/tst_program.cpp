// The real program in processes of its own: one instance per user, and a
// termination signal that shuts it down like the exit command.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

struct ProgramRun {
    QTemporaryDir runtime; // the instance lock lives here
    QTemporaryDir data;

    QProcessEnvironment Env() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    void Start(QProcess& p, const QStringList& extra = {}) const {
        p.setProcessEnvironment(Env());
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(ROF2_SERVICE_BIN, QStringList{"--simulate", "--data-dir", data.path()} + extra);
    }

    // The first instance has taken its lock (its signal handling is in place by then).
    bool WaitUntilRunning() const {
        QDir rt(runtime.path());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            if (!rt.entryList({"*.lock"}, QDir::Files).isEmpty() &&
                QFile::exists(QDir(data.path()).filePath("rof2.sqlite")))
                return true;
            QTest::qWait(50);
        }
        return false;
    }
};

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void secondStartExitsAndTheFirstKeepsRunning() {
        ProgramRun run;
        QProcess first;
        run.Start(first);
        QVERIFY(first.waitForStarted());
        QVERIFY(run.WaitUntilRunning());
        // Give the first instance its event loop (the activation request is answered there).
        QTest::qWait(500);

        QProcess second;
        ProgramRun other; // another data folder: the second must not touch it either
        second.setProcessEnvironment(run.Env());
        second.start(ROF2_SERVICE_BIN, {"--simulate", "--data-dir", other.data.path()});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(
            QDir(other.data.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(!first.waitForFinished(300));
        first.kill();
        first.waitForFinished();
    }

    void terminationSignalSavesTheSettings_data() {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void terminationSignalSavesTheSettings() {
        QFETCH(int, sig);
        ProgramRun run;
        const QString ini = QDir(run.data.path()).filePath("ROF2.ini");
        QProcess p;
        run.Start(p);
        QVERIFY(p.waitForStarted());
        QVERIFY(run.WaitUntilRunning());
        QVERIFY(!QFile::exists(ini)); // written at exit only
        ::kill(static_cast<pid_t>(p.processId()), sig);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QCOMPARE(text.count('='), 28);
        QVERIFY(text.contains("[Window]"));
        QVERIFY(text.contains("HintHidePause=6000"));
        // The next start finds the lock free and its records stored.
        QProcess again;
        run.Start(again);
        QVERIFY(run.WaitUntilRunning());
        QTest::qWait(300);
        QCOMPARE(again.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(again.processId()), SIGTERM);
        QVERIFY(again.waitForFinished(20000));
        QCOMPARE(again.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
