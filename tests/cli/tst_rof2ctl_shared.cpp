// rof2ctl on the installation's machine-wide data folder: the same folder, the same check and
// the same files as the window, with no --data-dir.
#include "access/foldersecurity.h"
#include "cli/ctlprocess.h"
#include "database/rof2store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace rof2;

class TestRof2ctlShared : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    QString ini_;
    QString shared_;

    QProcessEnvironment Env() const { return test::CtlEnvironment(home_.path(), ini_); }

private slots:
    void init() {
        QVERIFY(home_.isValid());
        shared_ = QDir(home_.path()).filePath(QStringLiteral("rof2-service"));
        QDir(shared_).removeRecursively();
        ini_ = QDir(home_.path()).filePath(QStringLiteral("install.ini"));
        QFile f(ini_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(("[Install]\nServiceAccessCode=x\nDataDir=" + shared_ + "\n").toUtf8());
    }

    // An import made and opened the folder; its database is the users' group's, and nothing
    // went into the per-user folder.
    void importUsesTheMachineWideFolder() {
        const test::CtlRun r =
            test::RunCtl({QStringLiteral("--simulate"), QStringLiteral("import")}, Env());
        QVERIFY2(r.exitCode == 0, qPrintable(r.Describe()));
        QString text;
        QVERIFY(TVexSecurity(shared_).ObjectGetSecurityDescriptorAsString(TVexSecurity::kBothLists,
                                                                          &text));
        QVERIFY2(TVexSecurity::GrantsGroup(text), qPrintable(text));
        QVERIFY(TVexSecurity(QDir(shared_).filePath(Rof2Store::kFileName))
                    .ObjectGetSecurityDescriptorAsString(TVexSecurity::AccessList, &text));
        QVERIFY2(text.contains(QLatin1String("group:users:rwx")) &&
                     text.contains(QLatin1String("mask::rw-")),
                 qPrintable(text));
        QVERIFY(!QFileInfo::exists(home_.path() + QStringLiteral("/.local/share/rof2-service")));
        // --data-dir still wins.
        QTemporaryDir own;
        const test::CtlRun named = test::RunCtl(
            {QStringLiteral("--data-dir"), own.path(), QStringLiteral("suspensions")}, Env());
        QCOMPARE(named.exitCode, 5);
        QVERIFY2(named.Err().contains(own.path()), qPrintable(named.Describe()));
    }

    // A folder without the grant: refused as the window refuses it, and nothing made in it.
    void folderWithoutTheGrantIsRefused() {
        QVERIFY(QDir().mkdir(shared_));
        QFile keep(QDir(shared_).filePath(QStringLiteral("notes.txt")));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        const test::CtlRun r =
            test::RunCtl({QStringLiteral("--simulate"), QStringLiteral("import")}, Env());
        QVERIFY2(r.exitCode == 5, qPrintable(r.Describe()));
        QVERIFY2(
            r.Err().contains(QStringLiteral("перезапустите программу от имени администратора")),
            qPrintable(r.Describe()));
        QVERIFY(!QFileInfo::exists(QDir(shared_).filePath(Rof2Store::kFileName)));
    }

    // Installation settings this account may not read: refused with whom to ask, and no
    // per-user database made in their place.
    void closedInstallationSettingsAreRefused() {
        QVERIFY(QFile::remove(ini_));
        QVERIFY(QDir().mkdir(ini_));
        const test::CtlRun r =
            test::RunCtl({QStringLiteral("--simulate"), QStringLiteral("import")}, Env());
        QVERIFY(QDir().rmdir(ini_));
        QVERIFY2(r.exitCode == 5, qPrintable(r.Describe()));
        QVERIFY2(r.Err().contains(QStringLiteral("Нет доступа к настройкам установки")),
                 qPrintable(r.Describe()));
        QVERIFY(!QFileInfo::exists(home_.path() + QStringLiteral("/.local/share/rof2-service")));
    }
};

QTEST_GUILESS_MAIN(TestRof2ctlShared)
#include "tst_rof2ctl_shared.moc"
