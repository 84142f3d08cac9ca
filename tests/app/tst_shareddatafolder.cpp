// The start-up on the installation's machine-wide data folder: made and opened to the users'
// group when it is missing and the program may, refused with the access boxes when it cannot
// be made or lacks the grant; and the window's icon.
#include "access/foldersecurity.h"
#include "common/mainwindowfixture.h"

#include <QFileInfo>
#include <QIcon>
#include <QtTest>

#include <sys/stat.h>

using namespace rof2;
using namespace rof2::test;

namespace {

bool GrantsUsers(const QString& path, TVexSecurity::Parts parts) {
    QString text;
    return TVexSecurity(path).ObjectGetSecurityDescriptorAsString(parts, &text) &&
           TVexSecurity::GrantsGroup(text);
}

// A file the users' group may read and write (files get no search right: the mask is rw-).
bool UsersMayWrite(const QString& file) {
    QString text;
    return TVexSecurity(file).ObjectGetSecurityDescriptorAsString(TVexSecurity::AccessList,
                                                                  &text) &&
           text.contains(QLatin1String("group:users:rwx")) &&
           text.contains(QLatin1String("mask::rw-")) && text.contains(QLatin1String("other::---"));
}

} // namespace

class TestSharedDataFolder : public QObject {
    Q_OBJECT

private slots:
    void startUp_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("box"); // empty: the start goes through without one
        QTest::addColumn<bool>("existsAfter");
        const QString restart = QStringLiteral("Перезапустите программу от имени администратора!");
        QTest::newRow("missing: made and granted") << "missing"
                                                   << "" << true;
        QTest::newRow("granted") << "granted"
                                 << "" << true;
        QTest::newRow("without the grant, empty") << "plain" << restart << false;
        QTest::newRow("without the grant, holding the database")
            << "plain-with-file" << restart << true;
        QTest::newRow("read-only for the group") << "read-only" << restart << false;
        QTest::newRow("cannot be made")
            << "no-parent" << QStringLiteral("Запустите программу от имени администратора!")
            << false;
    }
    void startUp() {
        QFETCH(QString, state);
        QFETCH(QString, box);
        QFETCH(bool, existsAfter);
        QTemporaryDir root;
        QString path = QDir(root.path()).filePath(QStringLiteral("rof2-service"));
        if (state != QLatin1String("missing") && state != QLatin1String("no-parent"))
            QVERIFY(QDir().mkdir(path));
        if (state == QLatin1String("granted"))
            QVERIFY(TVexSecurity(path).ObjectSetAllowAllForEveryOne());
        if (state == QLatin1String("read-only"))
            QVERIFY(TVexSecurity(path).ObjectSetSecurityDescriptorFromString(
                QStringLiteral("user::rwx\ngroup::---\ngroup:users:r-x\nmask::r-x\nother::---\n"
                               "default:user::rwx\ndefault:group::---\n"
                               "default:group:users:r-x\ndefault:mask::r-x\ndefault:other::---"),
                TVexSecurity::kBothLists));
        if (state == QLatin1String("plain-with-file")) {
            QFile f(QDir(path).filePath(Rof2Store::kFileName));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        if (state == QLatin1String("no-parent"))
            path = QDir(root.path()).filePath(QStringLiteral("not-mounted/rof2-service"));

        MainWindowFixture f(false, 0);
        f.dataPath = path;
        f.dataFolderMode = Rof2Store::FolderMode::Shared;
        f.Start();
        QCOMPARE(QFileInfo(path).isDir(), existsAfter);
        if (box.isEmpty()) {
            QVERIFY(f.started);
            QVERIFY2(f.dialogs.boxes.empty(), qPrintable(f.dialogs.Messages().join('\n')));
            QVERIFY(GrantsUsers(path, TVexSecurity::kBothLists));
            // The database made now is the users' group's through the folder's list.
            QVERIFY(f.w->Store().IsOpen());
            QVERIFY(UsersMayWrite(f.w->Store().FilePath()));
            return;
        }
        QVERIFY(!f.started);
        QVERIFY(!f.w->Store().IsOpen());
        QCOMPARE(f.dialogs.Messages(), QStringList{QStringLiteral("Ошибка доступа|") + box});
        QCOMPARE(f.dialogs.boxes.front().icon, DialogService::Icon::Warning);
        // The database left in a folder without the grant stays as it was.
        if (state == QLatin1String("plain-with-file"))
            QCOMPARE(QFileInfo(QDir(path).filePath(Rof2Store::kFileName)).size(), 0);
    }

    // The settings file of the shared folder is written for the group as well, so that the
    // next user's start reads and saves it.
    void settingsFileIsTheGroupsToo() {
        QTemporaryDir root;
        const QString path = QDir(root.path()).filePath(QStringLiteral("rof2-service"));
        {
            MainWindowFixture f(false, 0);
            f.dataPath = path;
            f.dataFolderMode = Rof2Store::FolderMode::Shared;
            f.Start();
            QVERIFY(f.started);
            f.Close();
        }
        const QString ini = QDir(path).filePath(QStringLiteral("ROF2.ini"));
        QVERIFY(QFileInfo::exists(ini));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(ini).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, 0660u);
        QVERIFY(UsersMayWrite(ini));
    }

    // A folder of the user's choosing (--data-dir) is not checked or changed.
    void namedFolderIsLeftAlone() {
        MainWindowFixture f(false, 0);
        f.Start();
        QVERIFY(f.started);
        QVERIFY(f.dialogs.boxes.empty());
        QVERIFY(!GrantsUsers(f.dataDir.path(), TVexSecurity::kBothLists));
    }

    void windowShowsTheProgramIcon() {
        MainWindowFixture f(false, 0);
        f.Start();
        const QIcon icon = f.w->windowIcon();
        QVERIFY(!icon.isNull());
        // No desktop theme here: the program's own copies, in every size the package installs.
        const QList<QSize> sizes = icon.availableSizes();
        for (int size : {48, 64, 128})
            QVERIFY(sizes.contains(QSize(size, size)));
    }
};

QTEST_MAIN(TestSharedDataFolder)
#include "tst_shareddatafolder.moc"
