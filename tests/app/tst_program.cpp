// The real program in processes of its own: one instance per user, and a
// termination signal that shuts it down like the exit command.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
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

    void Start(QProcess& p, const QStringList& extra = {},
               QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) const {
        p.setProcessEnvironment(Env());
        p.setProcessChannelMode(channels);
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

// Waits until the process has written `text` to stderr (the text stays unread).
bool WaitForText(QProcess& p, const QString& text) {
    p.setReadChannel(QProcess::StandardError);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        if (QString::fromUtf8(p.peek(1 << 20)).contains(text))
            return true;
        if (p.state() == QProcess::NotRunning)
            return false;
        p.waitForReadyRead(100);
    }
    return false;
}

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

        // The same folder: the running window comes forward, nothing to say.
        QProcess same;
        same.setProcessEnvironment(run.Env());
        same.start(ROF2_SERVICE_BIN, {"--simulate", "--data-dir", run.data.path() + "/"});
        QVERIFY(same.waitForFinished(10000));
        QCOMPARE(same.exitStatus(), QProcess::NormalExit);
        QCOMPARE(same.exitCode(), 0);
        QVERIFY(!QString::fromUtf8(same.readAllStandardError()).contains("запущена"));

        // Another folder: the second start says which folder the running window
        // uses, in a box that stays until answered, and ends without touching its own.
        QProcess second;
        ProgramRun other;
        second.setProcessEnvironment(run.Env());
        second.start(ROF2_SERVICE_BIN, {"--simulate", "--data-dir", other.data.path()});
        QVERIFY(WaitForText(second, "запущена"));
        const QString said = QString::fromUtf8(second.readAllStandardError());
        QVERIFY2(said.contains(run.data.path()) && said.contains(other.data.path()),
                 qPrintable(said));
        QVERIFY(!second.waitForFinished(300)); // the box is up
        ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(
            QDir(other.data.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(!first.waitForFinished(300));
        first.kill();
        first.waitForFinished();
    }

    // An installation with a machine-wide data folder: a start without --data-dir makes the
    // folder, opened to the users' group, and works in it; a start by another user (another
    // runtime folder) while that window is open says who has the folder and ends.
    void machineWideFolderTakesOneWindowPerComputer() {
        QTemporaryDir install;
        const QString shared = QDir(install.path()).filePath("rof2-service");
        QFile ini(QDir(install.path()).filePath("install.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(("[Install]\nServiceAccessCode=вертюн\nDataDir=" + shared + "\n").toUtf8());
        ini.close();
        ProgramRun userA;
        ProgramRun userB;
        QProcessEnvironment envA = userA.Env();
        QProcessEnvironment envB = userB.Env();
        for (QProcessEnvironment* env : {&envA, &envB}) {
            env->insert("ROF2_INSTALL_CONFIG", ini.fileName());
            env->remove("ROF2_DATA_DIR");
        }
        QProcess first;
        first.setProcessEnvironment(envA);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(ROF2_SERVICE_BIN, {"--simulate"});
        QElapsedTimer t;
        t.start();
        // The lock is taken once the start-up has made the folder and opened the database.
        while (!QFile::exists(QDir(shared).filePath("rof2-service.lock")) && t.elapsed() < 20000)
            QTest::qWait(50);
        QVERIFY(QFile::exists(QDir(shared).filePath("rof2-service.lock")));
        QVERIFY(QFile::exists(QDir(shared).filePath("rof2.sqlite")));

        QProcess second;
        second.setProcessEnvironment(envB);
        second.start(ROF2_SERVICE_BIN, {"--simulate"});
        QVERIFY(WaitForText(second, "запущена пользователем"));
        const QString said = QString::fromUtf8(second.readAllStandardError());
        QVERIFY2(said.contains(shared), qPrintable(said));
        ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 1);
        QCOMPARE(first.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(!QFile::exists(QDir(shared).filePath("rof2-service.lock")));
    }

    // Installation settings this account may not read: the data folder of the computer is
    // unknown, so the program says whom to ask and stops, making no folder of its own.
    void unreadableInstallationSettingsStopTheStart() {
        ProgramRun run;
        QTemporaryDir install;
        const QString path = QDir(install.path()).filePath("install.ini");
        QVERIFY(QDir().mkdir(path)); // there, and not readable as a file
        QProcessEnvironment env = run.Env();
        env.insert("ROF2_INSTALL_CONFIG", path);
        env.insert("HOME", run.data.path());
        env.insert("XDG_DATA_HOME", run.data.path() + "/share");
        env.remove("ROF2_DATA_DIR");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(ROF2_SERVICE_BIN, {"--simulate"});
        QVERIFY(WaitForText(p, "Нет доступа к настройкам установки"));
        QVERIFY(QString::fromUtf8(p.peek(1 << 20)).contains(path));
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(!QFileInfo::exists(run.data.path() + "/share/rof2-service"));
    }

    // The box that refuses the database waits for an answer; a termination
    // signal answers it, and the start ends as refused, promptly.
    void terminationClosesTheRefusalBox_data() {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void terminationClosesTheRefusalBox() {
        QFETCH(int, sig);
        ProgramRun run;
        const QString db = QDir(run.data.path()).filePath("rof2.sqlite");
        QFile junk(db);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        QProcess p;
        run.Start(p, {}, QProcess::SeparateChannels);
        QVERIFY(WaitForText(p, "rof2.sqlite")); // the reason, logged before the box
        QVERIFY(!p.waitForFinished(500));       // the box waits for an answer
        ::kill(static_cast<pid_t>(p.processId()), sig);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(!QFile::exists(QDir(run.data.path()).filePath("ROF2.ini")));
        QVERIFY(junk.open(QIODevice::ReadOnly));
        QCOMPARE(junk.readAll(), QByteArray(4096, 'x'));
    }

    // The settings cannot be written at the end: the box that says so must not
    // hold a terminated program; what it says goes to stderr.
    void terminationIsNotHeldByTheExitBox() {
        ProgramRun run;
        QVERIFY(QDir(run.data.path()).mkdir("ROF2.ini"));
        QProcess p;
        run.Start(p, {}, QProcess::SeparateChannels);
        QVERIFY(run.WaitUntilRunning());
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("Unable to write to"));
    }

    // A slow logger (0.1 s an exchange, so that its import at the start would take
    // about a minute): SIGTERM in the middle ends the import at the next block, keeps
    // what it read, and the program exits at once.
    void terminationDuringASlowImportExitsPromptly() {
        ProgramRun run;
        QProcess p;
        QProcessEnvironment env = run.Env();
        env.insert("ROF2_SIMULATE_DELAY_MS", "100");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(ROF2_SERVICE_BIN, {"--simulate", "--data-dir", run.data.path()});
        QVERIFY(run.WaitUntilRunning());
        QTest::qWait(3000); // the import has begun by now (and is far from done)
        QElapsedTimer t;
        t.start();
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(20000));
        const qint64 exitMs = t.elapsed();
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        // One exchange, the commit and the shutdown; the rest of the import would be
        // tens of seconds.
        QVERIFY2(exitMs < 5000, qPrintable(QString::number(exitMs)));

        qint64 stored = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "kept");
            db.setDatabaseName(QDir(run.data.path()).filePath("rof2.sqlite"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("SELECT COUNT(*) FROM ROF2") && q.next());
            stored = q.value(0).toLongLong();
        }
        QSqlDatabase::removeDatabase("kept");
        // The demo logger holds 480 records; some of them, not all, were read.
        QVERIFY2(stored > 0 && stored < 480, qPrintable(QString::number(stored)));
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
        QCOMPARE(text.count('='), 31); // every key of the settings table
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
