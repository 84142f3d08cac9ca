// The access-list helper and the start-up's preparation of the machine-wide data folder, on
// real folders. Running as root, the cases that need an account without rights re-run this
// program as the "nobody" account (setpriv); other accounts are tried by what they can do in
// the folder, which is what the grant is for.
#include "access/foldersecurity.h"
#include "access/shareddatafolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

using namespace rof2;

namespace {

constexpr uid_t kNobody = 65534;

// The entries of one list of a file as text, "" when it has none.
QString ListOf(const QString& path, acl_type_t type) {
    acl_t acl = acl_get_file(QFile::encodeName(path).constData(), type);
    if (!acl)
        return QStringLiteral("error");
    char* text = acl_to_any_text(acl, nullptr, '\n', 0);
    const QString result = QString::fromLocal8Bit(text);
    acl_free(text);
    acl_free(acl);
    return result;
}

// Runs this test program as "nobody", in `groups` (comma-separated ids, empty: none), with
// `args`; its output (stdout and stderr) in *out.
int RunAsNobody(const QStringList& args, const QString& groups, QString* out) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList full{QStringLiteral("--reuid=%1").arg(kNobody),
                     QStringLiteral("--regid=%1").arg(kNobody)};
    full << (groups.isEmpty() ? QStringLiteral("--clear-groups")
                              : QStringLiteral("--groups=") + groups);
    full << QCoreApplication::applicationFilePath() << QStringLiteral("--child") << args;
    p.start(QStringLiteral("setpriv"), full);
    if (!p.waitForFinished(20000))
        return -1;
    *out = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// What the re-run program does: one operation on a path, the error text on stdout.
int ChildMain(const QString& op, const QString& path) {
    if (op == QLatin1String("grant")) {
        TVexSecurity s(path);
        if (s.ObjectSetAllowAllForEveryOne())
            return 0;
        std::fputs(qUtf8Printable(s.error()), stdout);
        return 1;
    }
    if (op == QLatin1String("prepare")) {
        const SharedDataFolder f = SharedDataFolder::Prepare(path);
        std::printf("%d %s", int(f.outcome), qUtf8Printable(f.error));
        return 0;
    }
    if (op == QLatin1String("write")) {
        // What a user does to the database folder: change a file, make one, delete one.
        QFile existing(QDir(path).filePath(QStringLiteral("rof2.sqlite")));
        if (!existing.open(QIODevice::Append) || existing.write("x") != 1)
            return 1;
        QFile made(QDir(path).filePath(QStringLiteral("made-by-user")));
        if (!made.open(QIODevice::WriteOnly))
            return 2;
        made.close();
        if (!QFile::remove(QDir(path).filePath(QStringLiteral("journal"))))
            return 3;
        return 0;
    }
    return 99;
}

gid_t UsersGid() {
    const group* g = getgrnam("users");
    return g ? g->gr_gid : gid_t(-1);
}

} // namespace

class TestFolderSecurity : public QObject {
    Q_OBJECT

    QString Folder(QTemporaryDir& dir, const QString& name = QStringLiteral("data")) {
        const QString path = QDir(dir.path()).filePath(name);
        if (!QDir().mkdir(path))
            qFatal("cannot make %s", qPrintable(path));
        return path;
    }

    // Another account must be able to reach the folder under test.
    void OpenToTraverse(QTemporaryDir& dir) {
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                              QFileDevice::ExeOther);
    }

private slots:
    void initTestCase() {
        if (UsersGid() == gid_t(-1))
            QSKIP("this system has no group \"users\"");
    }

    void aNewFolderHasNoGrant() {
        QTemporaryDir dir;
        const QString path = Folder(dir);
        QString text;
        TVexSecurity s(path);
        QVERIFY2(s.ObjectGetSecurityDescriptorAsString(TVexSecurity::kBothLists, &text),
                 qPrintable(s.error()));
        QVERIFY(text.contains(QLatin1String("user::rwx")));
        QVERIFY(!text.contains(QLatin1String("default:")));
        QVERIFY(!TVexSecurity::GrantsGroup(text));
    }

    // The grant reads back as the grant, and what is made in the folder later inherits it:
    // a member of "users" changes, makes and deletes files there; an account outside it
    // cannot even look in.
    void grantReachesFilesMadeLater() {
        QTemporaryDir dir;
        OpenToTraverse(dir);
        const QString path = Folder(dir);
        TVexSecurity s(path);
        QVERIFY2(s.ObjectSetAllowAllForEveryOne(), qPrintable(s.error()));
        QString text;
        QVERIFY(s.ObjectGetSecurityDescriptorAsString(TVexSecurity::kBothLists, &text));
        QVERIFY2(TVexSecurity::GrantsGroup(text), qPrintable(text));
        QVERIFY(text.contains(QLatin1String("default:group:users:rwx")));
        QVERIFY(text.contains(QLatin1String("\nother::---")));

        // Made the way the store makes its files: group bits asked for, the list decides.
        for (const char* name : {"rof2.sqlite", "journal"}) {
            const QByteArray file = QFile::encodeName(QDir(path).filePath(name));
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0660);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        const QString fileList = ListOf(QDir(path).filePath("rof2.sqlite"), ACL_TYPE_ACCESS);
        QVERIFY2(fileList.contains(QLatin1String("group:users:rwx")), qPrintable(fileList));
        QVERIFY2(fileList.contains(QLatin1String("mask::rw-")), qPrintable(fileList));

        if (::getuid() != 0)
            QSKIP("the other accounts are tried only when the test runs as root");
        QString out;
        QCOMPARE(RunAsNobody({QStringLiteral("write"), path}, QString::number(UsersGid()), &out),
                 0);
        QVERIFY(QFile::exists(QDir(path).filePath("made-by-user")));
        QVERIFY(!QFile::exists(QDir(path).filePath("journal")));
        QCOMPARE(RunAsNobody({QStringLiteral("write"), path}, QString(), &out), 1);
    }

    void setFromTextReadsBack() {
        QTemporaryDir dir;
        const QString path = Folder(dir);
        const QString text = QStringLiteral("user::rwx\ngroup::r-x\ngroup:users:r-x\nmask::r-x\n"
                                            "other::---\ndefault:user::rwx\ndefault:group::r-x\n"
                                            "default:other::---");
        TVexSecurity s(path);
        QVERIFY2(s.ObjectSetSecurityDescriptorFromString(text, TVexSecurity::kBothLists),
                 qPrintable(s.error()));
        QString back;
        QVERIFY(s.ObjectGetSecurityDescriptorAsString(TVexSecurity::kBothLists, &back));
        QCOMPARE(back, text);
        // Read only for the group: no grant.
        QVERIFY(!TVexSecurity::GrantsGroup(back));

        // Only the default list, and a text without default entries removes it.
        QVERIFY(s.ObjectSetSecurityDescriptorFromString(QStringLiteral("user::rwx\n"),
                                                        TVexSecurity::DefaultList));
        QVERIFY(s.ObjectGetSecurityDescriptorAsString(TVexSecurity::kBothLists, &back));
        QCOMPARE(back, text.left(text.indexOf(QLatin1String("\ndefault:"))));
        // Only the access list asked for: the default entries of the text are left out.
        QVERIFY(s.ObjectGetSecurityDescriptorAsString(TVexSecurity::AccessList, &back));
        QVERIFY(!back.contains(QLatin1String("default:")));
    }

    // The check recognises the grant in the folder's own list, in its default list or in
    // both, and nothing less than read, write and search for the group.
    void check_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("granted");
        QTest::newRow("the grant") << TVexSecurity::kGrantText << true;
        QTest::newRow("among other entries")
            << "user::rwx\ngroup::r-x\ngroup:staff:r-x\ngroup:users:rwx\nuser:ivan:r--\n"
               "mask::rwx\nother::r-x"
            << true;
        QTest::newRow("default list only")
            << "user::rwx\ngroup::r-x\nother::---\ndefault:user::rwx\ndefault:group::---\n"
               "default:group:users:rwx\ndefault:mask::rwx\ndefault:other::---"
            << true;
        QTest::newRow("short forms") << "u::rwx\ng::---\ng:users:rwx\nm::rwx\no::---" << true;
        QTest::newRow("with effective comments")
            << "user::rwx\ngroup:users:rwx\t#effective:rwx\nmask::rwx\nother::---" << true;
        QTest::newRow("read only") << "user::rwx\ngroup:users:r-x\nmask::rwx\nother::---" << false;
        QTest::newRow("masked") << "user::rwx\ngroup:users:rwx\nmask::r-x\nother::---" << false;
        QTest::newRow("masked default")
            << "user::rwx\ndefault:group:users:rwx\ndefault:mask::rw-" << false;
        QTest::newRow("another group")
            << "user::rwx\ngroup:staff:rwx\nmask::rwx\nother::---" << false;
        QTest::newRow("a group named like it")
            << "user::rwx\ngroup:users2:rwx\nmask::rwx\nother::---" << false;
        QTest::newRow("everyone, but not the list") << "user::rwx\ngroup::rwx\nother::rwx" << false;
        QTest::newRow("a user called users") << "user::rwx\nuser:users:rwx\nmask::rwx" << false;
        QTest::newRow("empty") << "" << false;
    }
    void check() {
        QFETCH(QString, text);
        QFETCH(bool, granted);
        QCOMPARE(TVexSecurity::GrantsGroup(text), granted);
    }

    // Every error text: the operations from the outside in, the failing call, the system's
    // message and the kind once at the end.
    void errors_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        const QString missing = QStringLiteral("/nonexistent-rof2-folder/data");
        const QString noSuch = TVexSecurity::SystemMessage(ENOENT);
        QTest::newRow("read a missing folder")
            << "read" << missing
            << "ObjectGetSecurityDescriptorAsString -> acl_get_file -> " + noSuch +
                   " <# Exception #>";
        QTest::newRow("grant a missing folder")
            << "grant" << missing
            << "ObjectSetAllowAllForEveryOne -> ObjectSetSecurityDescriptorFromString -> "
               "acl_set_file -> " +
                   noSuch + " <# Exception #>";
        QTest::newRow("set a text that is none")
            << "set-bad" << QString()
            << "ObjectSetSecurityDescriptorFromString -> acl_from_text -> " +
                   TVexSecurity::SystemMessage(EINVAL) + " <# Exception #>";
        QTest::newRow("set a list without its mask")
            << "set-nomask" << QString()
            << "ObjectSetSecurityDescriptorFromString -> acl_valid -> " +
                   TVexSecurity::SystemMessage(EINVAL) + " <# Exception #>";
    }
    void errors() {
        QFETCH(QString, op);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        if (path.isEmpty())
            path = Folder(dir);
        TVexSecurity s(path);
        bool ok = true;
        if (op == QLatin1String("read"))
            ok = s.ObjectGetSecurityDescriptorAsString(TVexSecurity::kBothLists, nullptr);
        else if (op == QLatin1String("grant"))
            ok = s.ObjectSetAllowAllForEveryOne();
        else if (op == QLatin1String("set-bad"))
            ok = s.ObjectSetSecurityDescriptorFromString(QStringLiteral("user::rwx\nwhat:is:this"),
                                                         TVexSecurity::AccessList);
        else
            ok = s.ObjectSetSecurityDescriptorFromString(
                QStringLiteral("user::rwx\ngroup::r-x\ngroup:users:rwx\nother::---"),
                TVexSecurity::AccessList);
        QVERIFY(!ok);
        QCOMPARE(s.error(), expected);
        QCOMPARE(s.error().count(QLatin1String(" <# ")), 1);
    }

    void systemMessageLosesTrailingStopsAndBlanks() {
        const QString text = TVexSecurity::SystemMessage(EPERM);
        QVERIFY(!text.isEmpty());
        QVERIFY(!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char(' ')));
        QCOMPARE(TVexSecurity::WrapError("A", "B -> c <# Exception #>"),
                 QStringLiteral("A -> B -> c <# Exception #>"));
    }

    // A folder that this process may not change: the grant fails with the wrapped text. Root
    // may change any folder's list, so as root the attempt is made by "nobody" on a folder of
    // root's; /proc, which keeps no access lists, refuses root as well.
    void grantRefused_data() {
        QTest::addColumn<bool>("otherAccount");
        QTest::newRow("a folder of another account") << true;
        QTest::newRow("a file system without access lists") << false;
    }
    void grantRefused() {
        QFETCH(bool, otherAccount);
        QString error;
        if (otherAccount) {
            QTemporaryDir dir;
            OpenToTraverse(dir);
            const QString path = Folder(dir);
            if (::getuid() == 0) {
                QCOMPARE(RunAsNobody({QStringLiteral("grant"), path}, QString(), &error), 1);
            } else {
                TVexSecurity s(QStringLiteral("/"));
                QVERIFY(!s.ObjectSetAllowAllForEveryOne());
                error = s.error();
            }
        } else {
            TVexSecurity s(QStringLiteral("/proc/self"));
            QVERIFY(!s.ObjectSetAllowAllForEveryOne());
            error = s.error();
        }
        QVERIFY2(error.startsWith(QLatin1String("ObjectSetAllowAllForEveryOne -> "
                                                "ObjectSetSecurityDescriptorFromString -> "
                                                "acl_set_file -> ")),
                 qPrintable(error));
        QVERIFY(error.endsWith(QLatin1String(" <# Exception #>")));
        QCOMPARE(error.count(QLatin1String(" <# ")), 1);
    }

    // The start-up's step on the machine-wide folder, for each state the folder can be in.
    void prepare_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("existsAfter");
        QTest::newRow("missing") << "missing" << int(SharedDataFolder::Outcome::Created) << true;
        QTest::newRow("granted") << "granted" << int(SharedDataFolder::Outcome::Ready) << true;
        QTest::newRow("granted by default list only")
            << "default-only" << int(SharedDataFolder::Outcome::Ready) << true;
        QTest::newRow("made by hand, empty")
            << "plain" << int(SharedDataFolder::Outcome::NotGranted) << false;
        QTest::newRow("made by hand, holding files")
            << "plain-with-file" << int(SharedDataFolder::Outcome::NotGranted) << true;
        QTest::newRow("parent missing")
            << "no-parent" << int(SharedDataFolder::Outcome::CannotCreate) << false;
        QTest::newRow("a file in its place")
            << "file" << int(SharedDataFolder::Outcome::CannotCreate) << false;
    }
    void prepare() {
        QFETCH(QString, state);
        QFETCH(int, outcome);
        QFETCH(bool, existsAfter);
        QTemporaryDir dir;
        QString path = QDir(dir.path()).filePath(QStringLiteral("rof2-service"));
        if (state == QLatin1String("granted"))
            QVERIFY(QDir().mkdir(path) && TVexSecurity(path).ObjectSetAllowAllForEveryOne());
        if (state == QLatin1String("default-only"))
            QVERIFY(QDir().mkdir(path) && TVexSecurity(path).ObjectSetSecurityDescriptorFromString(
                                              TVexSecurity::kGrantText, TVexSecurity::DefaultList));
        if (state.startsWith(QLatin1String("plain")))
            QVERIFY(QDir().mkdir(path));
        if (state == QLatin1String("plain-with-file")) {
            QFile f(QDir(path).filePath(QStringLiteral("rof2.sqlite")));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        if (state == QLatin1String("no-parent"))
            path = QDir(dir.path()).filePath(QStringLiteral("not-mounted/rof2-service"));
        if (state == QLatin1String("file")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }

        const SharedDataFolder result = SharedDataFolder::Prepare(path);
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(QFileInfo(path).isDir(), existsAfter);
        QCOMPARE(result.ok(), outcome == int(SharedDataFolder::Outcome::Created) ||
                                  outcome == int(SharedDataFolder::Outcome::Ready));
        if (result.ok()) {
            QString text;
            QVERIFY(TVexSecurity(path).ObjectGetSecurityDescriptorAsString(TVexSecurity::kBothLists,
                                                                           &text));
            QVERIFY(TVexSecurity::GrantsGroup(text));
        }
        if (outcome == int(SharedDataFolder::Outcome::CannotCreate))
            QVERIFY(!result.error.isEmpty());
    }

    // An ordinary account may not make the folder where only root may write (/var/lib):
    // the start says so instead of going on.
    void ordinaryAccountCannotCreate() {
        if (::getuid() != 0)
            QSKIP("needs root to make a folder an ordinary account may not write in");
        QTemporaryDir dir;
        OpenToTraverse(dir);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("rof2-service"));
        QString out;
        QCOMPARE(RunAsNobody({QStringLiteral("prepare"), path}, QString(), &out), 0);
        QCOMPARE(out, QStringLiteral("%1 %2")
                          .arg(int(SharedDataFolder::Outcome::CannotCreate))
                          .arg(TVexSecurity::SystemMessage(EACCES)));
        QVERIFY(!QFileInfo::exists(path));
    }
};

int main(int argc, char** argv) {
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return ChildMain(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QCoreApplication app(argc, argv);
    TestFolderSecurity t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_foldersecurity.moc"
