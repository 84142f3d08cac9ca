/*
 * Tests how InstallSettings::load reads an INI file's [Install] section and falls back to the
 * delivered defaults. A missing file gives those defaults and no problem text. Each key in the
 * file overrides only its own value, and keys are matched whatever their letter case. An empty
 * value stays empty, and with an empty service code CommandLine::parse never turns service mode
 * on. The file's path comes from the environment variable InstallSettings::kPathVariable when it
 * is set, and from a fixed default path otherwise. The suite runs through runInstallSettingsTests
 * rather than its own main.
 */
#include "appcoretests.h"

#include "app/commandline.h"
#include "app/installsettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using rof2::InstallSettings;

namespace {

// Returns false when the file cannot be opened or fewer bytes are written than given, so the
// callers' QVERIFY stops a test whose setup failed instead of testing a missing file.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestInstallSettings : public QObject {
    Q_OBJECT

private slots:
    void missingFileGivesDeliveredValues() {
        QTemporaryDir dir;
        const InstallSettings settings = InstallSettings::load(dir.filePath("none.ini"));
        QCOMPARE(settings.serviceAccessCode(), QString("вертюн"));
        QCOMPARE(settings.tablePassword(), QString("mbqgwtzen581946"));
        QVERIFY(settings.problem().isEmpty());
    }

    void fileOverridesEachValue_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::newRow("both")
            << QString("[Install]\nServiceAccessCode=сервис\nTablePassword=p4ss\n").toUtf8()
            << "сервис"
            << "p4ss";
        QTest::newRow("code only") << QByteArray("[Install]\nServiceAccessCode=abc\n") << "abc"
                                   << "mbqgwtzen581946";
        // Section and key are written in lower case here, and the value is still expected to be
        // picked up.
        QTest::newRow("password only") << QByteArray("[install]\ntablepassword=x\n") << "вертюн"
                                       << "x";
        // An empty value is kept as an empty code and is not replaced by the default.
        QTest::newRow("code switched off") << QByteArray("[Install]\nServiceAccessCode=\n") << ""
                                           << "mbqgwtzen581946";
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

    void switchedOffCodeKeepsServiceModeOff() {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("install.ini"), "[Install]\nServiceAccessCode=\n"));
        const InstallSettings settings = InstallSettings::load(dir.filePath("install.ini"));
        // Neither no argument, an empty one, nor the delivered default code may open service mode
        // once the code in the file is empty.
        for (const QStringList& args : {QStringList{}, QStringList{""}, QStringList{"вертюн"}}) {
            QVERIFY(!rof2::CommandLine::parse(args, settings.serviceAccessCode()).serviceMode);
        }
    }

    void environmentNamesTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("elsewhere.ini");
        QVERIFY(writeFile(path, "[Install]\nServiceAccessCode=env\n"));
        // Both the value and whether the variable is set are saved, because qgetenv cannot tell an
        // unset variable from an empty one. Every QCOMPARE waits until the variable has been
        // restored, since a failing QCOMPARE returns at once and would leave it changed.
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
        QCOMPARE(defaultPath, QString("/etc/rof2-service/install.ini"));
    }

    void unreadableFileSaysSoWithoutValues() {
        QTemporaryDir dir;
        const QString path = dir.filePath("install.ini");
        // A directory with the file's name exists at the path but cannot be read as settings.
        QVERIFY(QDir(dir.path()).mkdir("install.ini")); // exists, cannot be read as a file
        const InstallSettings settings = InstallSettings::load(path);
        QCOMPARE(settings.serviceAccessCode(), QString("вертюн"));
        QVERIFY(settings.problem().contains(QDir::toNativeSeparators(path)));
        // The problem text names the path but must not repeat either value it fell back to.
        QVERIFY(!settings.problem().contains(settings.serviceAccessCode()));
        QVERIFY(!settings.problem().contains(settings.tablePassword()));
    }
};

int runInstallSettingsTests(int argc, char** argv) {
    TestInstallSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_installsettings.moc"
