/*
 * Checks how the install settings file is found and read, and how its service access code gates
 * service mode through CommandLine::parse. Most tests write an install.ini into a QTemporaryDir
 * and load it with InstallSettings::load(path), and one reads the file delivered with the sources.
 * The path search is checked twice: once through the environment variable, and once through
 * searchPaths with an explicit program folder and override path.
 */
#include "settingstests.h"

#include "app/commandline.h"
#include "settings/installsettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using rof2::InstallSettings;

namespace {

// Returns true only when the file opened and every byte was written, so a short write fails the
// QVERIFY around it.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestInstallSettings : public QObject {
    Q_OBJECT

private slots:
    // A missing file gives no code and no password and reports a problem. With an empty code,
    // neither an empty argument nor the delivered code turns service mode on.
    void missingFileLeavesServiceModeClosed() {
        QTemporaryDir dir;
        const InstallSettings settings = InstallSettings::load(dir.filePath("none.ini"));
        QVERIFY(settings.serviceAccessCode().isEmpty());
        QVERIFY(settings.tablePassword().isEmpty());
        QVERIFY(!settings.problem().isEmpty());
        // No code: no argument at all can open service mode.
        for (const QStringList& args : {QStringList{""}, QStringList{"вертюн"}})
            QVERIFY(!rof2::CommandLine::parse(args, settings.serviceAccessCode()).serviceMode);
    }

    void deliveredFileHoldsTheDeliveredValues() {
        // ROF2_SOURCE_DIR is joined to the literal at compile time, so the test reads the file
        // kept with the sources.
        const InstallSettings settings =
            InstallSettings::load(QStringLiteral(ROF2_SOURCE_DIR "/packaging/install.ini"));
        QVERIFY(settings.problem().isEmpty());
        QCOMPARE(settings.serviceAccessCode(), QString("вертюн"));
        QCOMPARE(settings.tablePassword(), QString("mbqgwtzen581946"));
        // A program run from the build tree keeps each user's own data folder.
        QVERIFY(settings.dataDir().isEmpty());
        // ... and the database file in it.
        QVERIFY(settings.database().isEmpty());
    }

    // Blanks around the value are removed, and the rest, including the port and the query, is kept
    // as written.
    void databaseServerIsTakenAsWritten() {
        QTemporaryDir dir;
        const QString path = dir.filePath("install.ini");
        QVERIFY(writeFile(path, "[Install]\nTablePassword=p\nDatabase= "
                                "postgresql://db1:5433/rof2?user=svc \n"));
        const InstallSettings settings = InstallSettings::load(path);
        QCOMPARE(settings.database(), QString("postgresql://db1:5433/rof2?user=svc"));
        QCOMPARE(settings.tablePassword(), QString("p"));
    }

    // Each key is read on its own: a missing one gives an empty value without touching the other.
    // Section and key names ignore case, and an empty ServiceAccessCode counts as no code.
    void fileOverridesEachValue_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::newRow("both")
            << QString("[Install]\nServiceAccessCode=сервис\nTablePassword=p4ss\n").toUtf8()
            << "сервис"
            << "p4ss";
        QTest::newRow("code only") << QByteArray("[Install]\nServiceAccessCode=abc\n") << "abc"
                                   << "";
        QTest::newRow("password only") << QByteArray("[install]\ntablepassword=x\n") << ""
                                       << "x";
        QTest::newRow("code switched off") << QByteArray("[Install]\nServiceAccessCode=\n") << ""
                                           << "";
    }
    void fileOverridesEachValue() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, code);
        QFETCH(QString, password);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("install.ini"), contents));
        const InstallSettings settings = InstallSettings::load(dir.filePath("install.ini"));
        QCOMPARE(settings.serviceAccessCode(), code);
        QCOMPARE(settings.tablePassword(), password);
    }

    // The machine-wide data folder: an absolute path, else each user keeps their own.
    void dataDir_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("dataDir");
        QTest::addColumn<bool>("problem");
        QTest::newRow("absolute") << QByteArray("[Install]\nDataDir=/var/lib/rof2-service\n")
                                  << "/var/lib/rof2-service" << false;
        // A cleaned path loses its outer blanks, doubled slashes and trailing slash. A relative
        // path is refused, which leaves the value empty and reports a problem. An absent or empty
        // DataDir is no problem at all.
        QTest::newRow("cleaned") << QByteArray("[Install]\nDataDir= /var/lib//rof2-service/ \n")
                                 << "/var/lib/rof2-service" << false;
        QTest::newRow("not set") << QByteArray("[Install]\nServiceAccessCode=abc\n") << "" << false;
        QTest::newRow("empty") << QByteArray("[Install]\nDataDir=\n") << "" << false;
        QTest::newRow("relative") << QByteArray("[Install]\nDataDir=data\n") << "" << true;
    }
    void dataDir() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, dataDir);
        QFETCH(bool, problem);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("install.ini"), contents));
        const InstallSettings settings = InstallSettings::load(dir.filePath("install.ini"));
        QCOMPARE(settings.dataDir(), dataDir);
        QCOMPARE(!settings.problem().isEmpty(), problem);
        // A refused value is a problem in the contents, not an unreadable file.
        QVERIFY(!settings.unreadable());
    }

    // The code in the file is empty, so neither no arguments, an empty argument nor the delivered
    // code may turn service mode on.
    void switchedOffCodeKeepsServiceModeOff() {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("install.ini"), "[Install]\nServiceAccessCode=\n"));
        const InstallSettings settings = InstallSettings::load(dir.filePath("install.ini"));
        for (const QStringList& args : {QStringList{}, QStringList{""}, QStringList{"вертюн"}}) {
            QVERIFY(!rof2::CommandLine::parse(args, settings.serviceAccessCode()).serviceMode);
        }
    }

    // The variable's previous value, and whether it was set at all, are saved and put back before
    // any check runs. A failing QCOMPARE returns at once and would otherwise leave the environment
    // changed. wasSet is kept apart from saved because a set but empty variable differs from an
    // unset one.
    void environmentNamesTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("elsewhere.ini");
        QVERIFY(writeFile(path, "[Install]\nServiceAccessCode=env\n"));
        const QByteArray saved = qgetenv(InstallSettings::kPathVariable);
        const bool wasSet = qEnvironmentVariableIsSet(InstallSettings::kPathVariable);
        qputenv(InstallSettings::kPathVariable, path.toLocal8Bit());
        const QString configPath = InstallSettings::configPath();
        const QString code = InstallSettings::load().serviceAccessCode();
        qunsetenv(InstallSettings::kPathVariable);
        const QString defaultPath = InstallSettings::configPath();
        if (wasSet) {
            qputenv(InstallSettings::kPathVariable, saved);
        }
        QCOMPARE(configPath, path);
        QCOMPARE(code, QString("env"));
        // Without arguments, searchPaths starts with the system file under /etc and, in this run,
        // lists three paths.
        QVERIFY(InstallSettings::searchPaths().startsWith("/etc/rof2-service/install.ini"));
        QCOMPARE(InstallSettings::searchPaths().size(), 3);
        QVERIFY(!defaultPath.isEmpty());
    }

    // Each row maps a program folder and an override path to the expected search list. A folder
    // under /usr counts as installed: the list is the /etc file, then share/rof2-service under the
    // folder's parent, and the override is ignored. Elsewhere a given override is the only path.
    // With no override, the /etc file comes first, then install.ini in the program folder, then
    // the one under its parent's share.
    void installedProgramReadsOnlyTheSystemFile_data() {
        QTest::addColumn<QString>("programDir");
        QTest::addColumn<QString>("overridePath");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QStringList>("paths");
        const QString etc = "/etc/rof2-service/install.ini";
        QTest::newRow("installed")
            << "/usr/bin"
            << "" << true << QStringList{etc, "/usr/share/rof2-service/install.ini"};
        QTest::newRow("installed, environment ignored")
            << "/usr/bin"
            << "/home/u/mine.ini" << true
            << QStringList{etc, "/usr/share/rof2-service/install.ini"};
        QTest::newRow("installed locally")
            << "/usr/local/bin"
            << "/tmp/mine.ini" << true
            << QStringList{etc, "/usr/local/share/rof2-service/install.ini"};
        QTest::newRow("installed in a library folder")
            << "/usr/lib/rof2-service/"
            << "/tmp/mine.ini" << true
            << QStringList{etc, "/usr/lib/share/rof2-service/install.ini"};
        // ../share of /usr itself lies outside /usr: not the system's.
        QTest::newRow("directly in /usr") << "/usr"
                                          << "/tmp/mine.ini" << true << QStringList{etc};
        QTest::newRow("build tree") << "/home/u/rof2/build/bin"
                                    << "" << false
                                    << QStringList{etc, "/home/u/rof2/build/bin/install.ini",
                                                   "/home/u/rof2/build/share/rof2-service/"
                                                   "install.ini"};
        QTest::newRow("build tree, environment")
            << "/home/u/rof2/build/bin"
            << "/tmp/test.ini" << false << QStringList{"/tmp/test.ini"};
        // Whole path components are compared, so /usrlocal is not under /usr, while
        // /home/../usr/bin is cleaned to /usr/bin before the check.
        QTest::newRow("only looks like /usr")
            << "/usrlocal/bin"
            << "/tmp/test.ini" << false << QStringList{"/tmp/test.ini"};
        QTest::newRow("/usr reached through ..")
            << "/home/../usr/bin"
            << "/tmp/mine.ini" << true << QStringList{etc, "/usr/share/rof2-service/install.ini"};
        // An empty program folder leaves only the /etc file, or only the override when one is
        // given.
        QTest::newRow("program folder unknown") << ""
                                                << "" << false << QStringList{etc};
        QTest::newRow("program folder unknown, environment")
            << ""
            << "/tmp/test.ini" << false << QStringList{"/tmp/test.ini"};
    }
    void installedProgramReadsOnlyTheSystemFile() {
        QFETCH(QString, programDir);
        QFETCH(QString, overridePath);
        QFETCH(bool, installed);
        QFETCH(QStringList, paths);
        QCOMPARE(InstallSettings::isInstalledProgram(programDir), installed);
        QCOMPARE(InstallSettings::searchPaths(programDir, overridePath), paths);
    }

    // A folder at the path exists but cannot be read as a file. The result carries no values, a
    // problem naming the path in native form, and the unreadable flag.
    void unreadableFileSaysSoWithoutValues() {
        QTemporaryDir dir;
        const QString path = dir.filePath("install.ini");
        QVERIFY(QDir(dir.path()).mkdir("install.ini")); // exists, cannot be read as a file
        const InstallSettings settings = InstallSettings::load(path);
        QVERIFY(settings.serviceAccessCode().isEmpty());
        QVERIFY(settings.problem().contains(QDir::toNativeSeparators(path)));
        QVERIFY(settings.unreadable());
        QVERIFY(settings.dataDir().isEmpty());
    }
};

// Runs every slot of TestInstallSettings, and main adds the result to those of the other test
// classes.
int runInstallSettingsTests(int argc, char** argv) {
    TestInstallSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_installsettings.moc"
