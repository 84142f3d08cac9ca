/*
 * Tests the single-instance guard with real processes. The test executable relaunches itself
 * through runInstanceChild, which starts a SingleInstance from its arguments and reports the
 * outcome as stdout lines; Child starts, reads, waits on and kills such a process from the test
 * side. A test either holds the first instance here and lets a "second" child report, or lets a
 * "hold" child be first and starts its own instance here. In either order, the side holding the
 * instance must be running its event loop to answer the other, and the waits provide that through
 * QSignalSpy. Further tests cover the machine-wide shared folder lock, a killed holder's leftover
 * files and the user-facing messages.
 */
#include "shellcoretests.h"

#include "app/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QUuid>

#include <cstdio>
#include <memory>

#include <pwd.h>
#include <unistd.h>

using rof2::SingleInstance;

namespace {

// Upper bound for a child process to get going or to finish; never a measured time.
constexpr int kWaitMs = 30000;

// A fresh key for each test is "rof2-test-" plus the first eight characters of a random UUID, so
// instances left from other tests or runs do not share its name.
QString uniqueKey() {
    return "rof2-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

// This test executable started again as another program instance.
class Child {
public:
    // The arguments follow the layout runInstanceChild reads: the child option first, then mode,
    // runtime folder and key, and the data folder as a fifth only when one is given.
    Child(const QString& mode, const QString& folder, const QString& key,
          const QString& dataDir = QString()) {
        // Keeps stdout apart from stderr, so that only the lines runInstanceChild prints are
        // matched.
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList args{QString::fromLatin1(kInstanceChildOption), mode, folder, key};
        if (!dataDir.isEmpty())
            args << dataDir;
        process_.start(QCoreApplication::applicationFilePath(), args);
    }
    // A child still running at the end of a test is killed and awaited, so it does not outlive the
    // test or keep the key taken; a "hold" child runs its event loop until killed.
    ~Child() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kWaitMs);
        }
    }
    // Waits (running the event loop, so an instance in this process can answer) until the
    // child printed text.
    bool waitForOutput(const QString& text) {
        QSignalSpy spy(&process_, &QProcess::readyReadStandardOutput);
        // Each round reads what has arrived and then waits for more. A wait that times out with
        // nothing new ends the loop, and 100 rounds cap it, so a silent or chatty child ends the
        // wait either way; the read after the loop collects text from the last wait.
        for (int i = 0; i < 100 && !output_.contains(text); ++i) {
            output_ += QString::fromUtf8(process_.readAllStandardOutput());
            if (!output_.contains(text) && !spy.wait(kWaitMs)) {
                break;
            }
        }
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_.contains(text);
    }
    bool waitForExit() {
        if (process_.state() == QProcess::NotRunning) {
            return true;
        }
        // Waiting through the spy runs this process's event loop, so an instance held here can
        // answer the child before it exits.
        QSignalSpy spy(&process_, &QProcess::finished);
        const bool done = spy.wait(kWaitMs);
        // Reading after the exit puts the child's last lines into output() before the tests
        // compare it.
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return done;
    }
    // As after a crash: no clean-up in the child.
    void crash() {
        // On Unix, QProcess::kill sends SIGKILL, so no destructor runs in the child and its lock
        // and socket files stay behind.
        process_.kill();
        waitForExit();
    }
    int exitCode() const { return process_.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }
    const QString& output() const { return output_; }

private:
    QProcess process_;
    QString output_;
};

} // namespace

// Entry point of a relaunched child: argv[1] is the child option, argv[2] the mode, argv[3] the
// runtime folder, argv[4] the key and argv[5] an optional data folder. Fewer than five arguments
// exit with 2 before any instance is made.
int runInstanceChild(int argc, char** argv) {
    if (argc < 5) {
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[2]);
    SingleInstance instance(QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[3]));
    if (argc > 5)
        instance.setDataDir(QString::fromLocal8Bit(argv[5]));
    const SingleInstance::Result result = instance.start();
    QTextStream out(stdout);
    // "second" expects another instance to be running. It exits 0 with a line such as "already
    // running acknowledged, another folder: /x", or exits 1 printing "first instance" when nothing
    // answered its start.
    if (mode == "second") {
        if (result == SingleInstance::Result::AlreadyRunning) {
            out << "already running" << (instance.acknowledged() ? " acknowledged" : "");
            if (instance.runsAnotherDataDir())
                out << ", another folder: " << instance.runningDataDir();
            out << Qt::endl;
            return 0;
        }
        out << "first instance" << Qt::endl;
        return 1;
    }
    // Any other mode, "hold" in these tests, must become the first instance and then serve later
    // starts until it is killed.
    if (result != SingleInstance::Result::FirstInstance) {
        out << "not first" << Qt::endl;
        return 1;
    }
    // Connected before "first instance" is printed, since the parent starts its own instance as
    // soon as it reads that line.
    QObject::connect(&instance, &SingleInstance::activationRequested,
                     [] { QTextStream(stdout) << "activation requested" << Qt::endl; });
    out << "first instance" << Qt::endl;
    // Runs the event loop so the instance can accept later starts; this returns only when the loop
    // ends.
    return QCoreApplication::exec();
}

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    // The second start is a child. Its waitForExit runs the loop here, so the first instance
    // answers, acknowledges and emits exactly one activation.
    void secondProcessReportsAlreadyRunningAndActivatesFirst() {
        QTemporaryDir dir;
        const QString key = uniqueKey();
        SingleInstance first(key, dir.path());
        QCOMPARE(first.start(), SingleInstance::Result::FirstInstance);
        QSignalSpy activations(&first, &SingleInstance::activationRequested);

        Child second("second", dir.path(), key);
        QVERIFY(second.waitForExit());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.output().trimmed(), QString("already running acknowledged"));
        QCOMPARE(activations.count(), 1);
    }

    // The reverse order: the first instance lives in a "hold" child, the start here must get the
    // child's acknowledgement, and the child then prints its activation line.
    void startHereWhileAnotherProcessRuns() {
        QTemporaryDir dir;
        const QString key = uniqueKey();
        Child first("hold", dir.path(), key);
        QVERIFY(first.waitForOutput("first instance"));

        SingleInstance second(key, dir.path());
        QCOMPARE(second.start(), SingleInstance::Result::AlreadyRunning);
        QVERIFY(second.acknowledged());
        QVERIFY(first.waitForOutput("activation requested"));
    }

    // Each row names the running folder and the requested one under a fresh root. For example,
    // "other/../data" cleans to "data" and counts as the same folder, while "missing" is never
    // made and still counts as another.
    void laterStartLearnsTheRunningFolder_data() {
        QTest::addColumn<QString>("running");   // under a fresh folder
        QTest::addColumn<QString>("requested"); // likewise; "@" is a link to `running`
        QTest::addColumn<bool>("another");
        QTest::newRow("same folder") << "data"
                                     << "data" << false;
        QTest::newRow("trailing separator") << "data"
                                            << "data/" << false;
        QTest::newRow("through ..") << "data"
                                    << "other/../data" << false;
        QTest::newRow("through a link") << "data"
                                        << "@" << false;
        QTest::newRow("another folder") << "data"
                                        << "other" << true;
        QTest::newRow("another folder, not made") << "data"
                                                  << "missing" << true;
        // The names cross the socket whole: spaces, Cyrillic, a line break.
        QTest::newRow("awkward name") << "Данные склада 2\nкопия"
                                      << "other" << true;
        QTest::newRow("awkward name, same") << "Данные склада 2\nкопия"
                                            << "Данные склада 2\nкопия" << false;
    }
    void laterStartLearnsTheRunningFolder() {
        QFETCH(QString, running);
        QFETCH(QString, requested);
        QFETCH(bool, another);
        QTemporaryDir dir;
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(running));
        QVERIFY(QDir(root.path()).mkpath("other"));
        // "@" is made for every row, so the "through a link" row compares a symbolic link with the
        // folder it points to.
        QVERIFY(QFile::link(root.filePath(running), root.filePath("@")));
        const QString key = uniqueKey();
        Child first("hold", dir.path(), key, root.filePath(running));
        QVERIFY(first.waitForOutput("first instance"));

        SingleInstance second(key, dir.path());
        second.setDataDir(root.filePath(requested));
        QCOMPARE(second.start(), SingleInstance::Result::AlreadyRunning);
        QVERIFY(second.acknowledged());
        // The reported folder is the running one in cleaned form, whatever spelling the later
        // start used.
        QCOMPARE(second.runningDataDir(), QDir::cleanPath(root.filePath(running)));
        QCOMPARE(second.runsAnotherDataDir(), another);
        // The running window comes forward all the same: it is the one the user looks for.
        QVERIFY(first.waitForOutput("activation requested"));
    }

    void otherProcessSaysWhichFolderRuns() {
        QTemporaryDir dir;
        QTemporaryDir data;
        const QString key = uniqueKey();
        SingleInstance first(key, dir.path());
        first.setDataDir(data.filePath("a"));
        QCOMPARE(first.start(), SingleInstance::Result::FirstInstance);
        QSignalSpy activations(&first, &SingleInstance::activationRequested);

        // "a" and "b" are never created; the comparison works on names alone. Each of the two
        // starts, same folder and another, brings an activation, hence a count of two.
        Child same("second", dir.path(), key, data.filePath("a"));
        QVERIFY(same.waitForExit());
        QCOMPARE(same.output().trimmed(), QString("already running acknowledged"));
        Child other("second", dir.path(), key, data.filePath("b"));
        QVERIFY(other.waitForExit());
        QCOMPARE(other.output().trimmed(),
                 "already running acknowledged, another folder: " + data.filePath("a"));
        QCOMPARE(activations.count(), 2);
    }

    // The machine-wide data folder takes one window per computer: a start by another account
    // (another key and runtime folder here) learns who has it and keeps no lock of its own;
    // once that window has gone, the folder is free again.
    void sharedFolderTakesOneWindowPerComputer() {
        // Two keys and runtime folders stand for two accounts sharing one machine-wide folder.
        // Both run as the same OS user here, so the busy folder's user is this process's account
        // name.
        QTemporaryDir userA;
        QTemporaryDir userB;
        QTemporaryDir shared;
        auto a = std::make_unique<SingleInstance>(uniqueKey(), userA.path());
        a->setDataDir(shared.path());
        a->setSharedDataDir(shared.path());
        QCOMPARE(a->start(), SingleInstance::Result::FirstInstance);
        QVERIFY(QFileInfo::exists(a->sharedLockPath()));

        SingleInstance b(uniqueKey(), userB.path());
        b.setDataDir(shared.path());
        // The trailing separator still names the same shared folder as a's.
        b.setSharedDataDir(shared.path() + "/");
        QCOMPARE(b.start(), SingleInstance::Result::SharedFolderBusy);
        QCOMPARE(b.sharedFolderUser(), QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name));
        // A start refused for the shared folder leaves no lock file of its own behind.
        QVERIFY(!QFileInfo::exists(b.lockPath()));

        // Destroying the holder removes the lock file in the shared folder, after which the same
        // object b starts again and now comes first.
        a.reset();
        QVERIFY(!QFileInfo::exists(QDir(shared.path()).filePath("rof2-service.lock")));
        QCOMPARE(b.start(), SingleInstance::Result::FirstInstance);
    }

    // A shared folder that is not there (yet) does not stop the start: the start-up's folder
    // check makes it or says what is wrong. Once made, the folder's lock is taken.
    void missingSharedFolderIsLeftToTheStartUp() {
        QTemporaryDir user;
        QTemporaryDir root;
        SingleInstance a(uniqueKey(), user.path());
        a.setSharedDataDir(root.filePath("rof2-service"));
        // The missing shared folder does not fail the start. holdSharedDataDir takes its lock once
        // the folder has been made.
        QCOMPARE(a.start(), SingleInstance::Result::FirstInstance);
        QVERIFY(QDir(root.path()).mkdir("rof2-service"));
        a.holdSharedDataDir();
        QVERIFY(QFileInfo::exists(a.sharedLockPath()));

        // b has a new key and another runtime folder, so only the shared folder's lock can refuse
        // it.
        SingleInstance b(uniqueKey(), root.path());
        b.setSharedDataDir(root.filePath("rof2-service"));
        QCOMPARE(b.start(), SingleInstance::Result::SharedFolderBusy);
    }

    void sharedFolderMessageNamesUserAndFolder() {
        const QString text =
            SingleInstance::sharedFolderBusyMessage("ivanov", "/var/lib/rof2-service");
        QVERIFY(text.startsWith("Программа уже запущена пользователем ivanov"));
        QVERIFY(text.contains("/var/lib/rof2-service"));
    }

    void anotherFolderMessageNamesBoth() {
        // The two folders appear in the message in the order they are passed.
        const QString text =
            SingleInstance::anotherDataDirMessage("/home/u/склад", "/media/u/флешка/rof2");
        QVERIFY(text.startsWith("Программа уже запущена"));
        QVERIFY(text.contains("/home/u/склад"));
        QVERIFY(text.contains("/media/u/флешка/rof2"));
        QVERIFY(text.indexOf("/home/u/склад") < text.indexOf("/media/u/флешка/rof2"));
    }

    void lockOfCrashedInstanceIsTakenOver() {
        QTemporaryDir dir;
        const QString key = uniqueKey();
        {
            // Killed inside the block, so the Child is gone and its leftover lock and socket files
            // are what the next start finds.
            Child crashed("hold", dir.path(), key);
            QVERIFY(crashed.waitForOutput("first instance"));
            crashed.crash();
        }
        SingleInstance next(key, dir.path());
        QVERIFY(QFile::exists(next.lockPath())); // left behind by the crash
        QVERIFY(QFile::exists(next.socketPath()));
        // A start that finds a dead holder's files takes them over with no error, rather than
        // reporting the program as running.
        QCOMPARE(next.start(), SingleInstance::Result::FirstInstance);
        QVERIFY2(next.errorString().isEmpty(), qPrintable(next.errorString()));

        // And it serves later starts over the socket it took over.
        QSignalSpy activations(&next, &SingleInstance::activationRequested);
        Child second("second", dir.path(), key);
        QVERIFY(second.waitForExit());
        QCOMPARE(second.output().trimmed(), QString("already running acknowledged"));
        QCOMPARE(activations.count(), 1);
    }

    void afterFirstEndsANewStartIsFirst() {
        QTemporaryDir dir;
        const QString key = uniqueKey();
        {
            // Destroying the first instance at the end of the block releases its lock, so the next
            // start with the same key and folder is first again.
            SingleInstance first(key, dir.path());
            QCOMPARE(first.start(), SingleInstance::Result::FirstInstance);
        }
        SingleInstance again(key, dir.path());
        QCOMPARE(again.start(), SingleInstance::Result::FirstInstance);
    }

    void unusableFolderIsALockFailure() {
        QTemporaryDir dir;
        // A runtime folder whose parents do not exist gives LockFailed with a reason in
        // errorString, not a first instance.
        SingleInstance instance(uniqueKey(), dir.filePath("no/such/folder"));
        QCOMPARE(instance.start(), SingleInstance::Result::LockFailed);
        QVERIFY(!instance.errorString().isEmpty());
    }

    void defaultNamesArePerUser() {
        // The default key begins with a fixed prefix followed by more text, and the default folder
        // is not empty.
        const QString key = SingleInstance::defaultKey();
        QVERIFY(key.startsWith("QtdBzj4Bqc-"));
        QVERIFY(key.size() > QString("QtdBzj4Bqc-").size());
        QVERIFY(!SingleInstance::defaultFolder().isEmpty());
    }
};

int runSingleInstanceTests(int argc, char** argv) {
    // Runs the test class with the given command line through QTest::qExec and returns its result,
    // zero when every test passed.
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
