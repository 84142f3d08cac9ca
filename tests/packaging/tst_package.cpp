// The Debian package as an administrator gets it: made with cpack from this build, looked at
// with dpkg-deb and unpacked into a temporary root with dpkg -x.
#include "access/foldersecurity.h"
#include "settings/installsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace rof2;

namespace {

// The build folder and version come from compile definitions. The name follows the
// package_version_architecture.deb form that the initTestCase check expects cpack to produce.
const QString kBuild = QStringLiteral(ROF2_BUILD_DIR);
const QString kDebName = QStringLiteral("rof2-service_" ROF2_VERSION "_amd64.deb");

// code stays -1 when the process timed out or did not exit normally.
struct Run {
    int code = -1;
    QString out;
};

// Waits up to 240 s by default. On timeout the process is killed and reaped before returning.
// Standard error is appended only on a nonzero exit, so a successful run's out is stdout alone,
// which the listing parsers rely on.
Run Exec(const QString& program, const QStringList& args, int timeoutMs = 240000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.out = QStringLiteral("timed out");
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    if (r.code != 0)
        r.out += QString::fromUtf8(p.readAllStandardError());
    return r;
}

// setfacl's short form ("u::rwx,d:g:users:rwx") written out as the program's text form.
QString LongForm(const QString& shortForm) {
    QStringList lines;
    for (QString e : shortForm.split(QLatin1Char(','))) {
        QString prefix;
        if (e.startsWith(QLatin1String("d:"))) {
            prefix = QStringLiteral("default:");
            e = e.mid(2);
        }
        const QString tag = e.section(QLatin1Char(':'), 0, 0);
        static const QHash<QString, QString> names{
            {"u", "user"}, {"g", "group"}, {"m", "mask"}, {"o", "other"}};
        lines << prefix + names.value(tag, tag) + e.mid(tag.size());
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// out_ receives the built package and root_ the unpacked tree. Both are removed with the test
// object.
class TestPackage : public QObject {
    Q_OBJECT

    QTemporaryDir out_;
    QTemporaryDir root_;
    QString deb_;

    QString Root(const QString& path) const { return root_.path() + path; }
    // Prints one control member of the package; a failure yields an empty string, so the contains
    // checks that follow fail.
    QString Info(const QString& what) {
        const Run r = Exec(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), deb_, what});
        return r.code == 0 ? r.out : QString();
    }

private slots:
    // Builds the package from this build's CPack configuration and unpacks it with dpkg -x, which
    // copies files without running any maintainer script.
    void initTestCase() {
        QVERIFY(out_.isValid() && root_.isValid());
        const Run made = Exec(
            QStringLiteral("cpack"),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
             kBuild + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), out_.path()});
        QVERIFY2(made.code == 0, qPrintable(made.out));
        deb_ = QDir(out_.path()).filePath(kDebName);
        QVERIFY2(QFileInfo::exists(deb_), qPrintable(made.out));
        const Run unpacked =
            Exec(QStringLiteral("dpkg"), {QStringLiteral("-x"), deb_, root_.path()});
        QVERIFY2(unpacked.code == 0, qPrintable(unpacked.out));
    }

    // Modes are octal. The rof2ctl program row depends on ROF2_PACKAGES_ROF2CTL, while its manual
    // is expected in every case.
    void layout_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("mode");
        QTest::newRow("program") << "/usr/bin/rof2-service" << 0755;
        if (ROF2_PACKAGES_ROF2CTL)
            QTest::newRow("rof2ctl") << "/usr/bin/rof2ctl" << 0755;
        QTest::newRow("udev rule") << "/lib/udev/rules.d/60-rof2-logger.rules" << 0644;
        QTest::newRow("installation settings") << "/etc/rof2-service/install.ini" << 0640;
        QTest::newRow("desktop entry") << "/usr/share/applications/rof2-service.desktop" << 0644;
        QTest::newRow("AppStream") << "/usr/share/metainfo/ru.rof2.service.metainfo.xml" << 0644;
        QTest::newRow("scalable icon")
            << "/usr/share/icons/hicolor/scalable/apps/rof2-service.svg" << 0644;
        for (int size : {48, 64, 128})
            QTest::newRow(qPrintable(QStringLiteral("icon %1").arg(size)))
                << QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/rof2-service.png").arg(size)
                << 0644;
        QTest::newRow("manual") << "/usr/share/man/man1/rof2-service.1.gz" << 0644;
        QTest::newRow("rof2ctl manual") << "/usr/share/man/man1/rof2ctl.1.gz" << 0644;
        QTest::newRow("copyright") << "/usr/share/doc/rof2-service/copyright" << 0644;
        QTest::newRow("changelog") << "/usr/share/doc/rof2-service/changelog.gz" << 0644;
        QTest::newRow("automatic import example")
            << "/usr/share/doc/rof2-service/examples/rof2-autoimport.service" << 0644;
    }
    void layout() {
        QFETCH(QString, path);
        QFETCH(int, mode);
        const QFileInfo fi(Root(path));
        // The file must exist in the unpacked tree. Mode and owner are then taken from the archive
        // listing, not from the unpacked copy.
        QVERIFY2(fi.isFile(), qPrintable(path));
        // dpkg -x as root keeps the modes of the archive; the listing shows them whatever
        // account unpacked.
        const Run listing = Exec(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb_});
        QVERIFY(listing.code == 0);
        // dpkg-deb -c lines start with the permission string and owner/group, and end with the
        // path prefixed by ".". The path is escaped so its dots match literally.
        const QRegularExpression line(
            QStringLiteral("^(\\S+)\\s+(\\S+)\\s.*\\s\\.%1$").arg(QRegularExpression::escape(path)),
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = line.match(listing.out);
        QVERIFY2(m.hasMatch(), qPrintable(path));
        static const char* const kBits = "rwxrwxrwx";
        QString expected = QStringLiteral("-");
        // Each of the nine bits is tested from 0400 down; 0640 gives "-rw-r-----" and 0755 gives
        // "-rwxr-xr-x".
        for (int i = 0; i < 9; ++i)
            expected += (mode & (0400 >> i)) ? QLatin1Char(kBits[i]) : QLatin1Char('-');
        QCOMPARE(m.captured(1), expected);
        QCOMPARE(m.captured(2), QStringLiteral("root/root"));
    }

    // Nothing but the package's own files, under the folders Debian gives them.
    void nothingElse() {
        const QStringList kTopFolders{"/", "/usr/", "/etc/", "/lib/"};
        const Run listing = Exec(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb_});
        for (const QString& l : listing.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // The last space-separated field minus its leading "." is the path. Folders end in
            // "/", which is why the top folders are listed with a trailing slash.
            const QString path = l.section(QLatin1Char(' '), -1).mid(1);
            QVERIFY2(path.startsWith(QLatin1String("/usr/bin/")) ||
                         path.startsWith(QLatin1String("/usr/share/")) ||
                         path.startsWith(QLatin1String("/etc/rof2-service")) ||
                         path.startsWith(QLatin1String("/lib/udev")) || kTopFolders.contains(path),
                     qPrintable(path));
            // No static library and no path containing "test" may be packaged.
            QVERIFY2(!path.endsWith(QLatin1String(".a")) && !path.contains(QLatin1String("test")),
                     qPrintable(path));
        }
    }

    void control() {
        // Each field is matched with its newline, so the value must be the whole rest of the line.
        const QString fields = Info(QStringLiteral("control"));
        QVERIFY(fields.contains(QStringLiteral("Package: rof2-service\n")));
        QVERIFY(fields.contains(QStringLiteral("Version: " ROF2_VERSION "\n")));
        QVERIFY(fields.contains(QStringLiteral("Architecture: amd64\n")));
        const QString depends = QRegularExpression(QStringLiteral("^Depends: (.*)$"),
                                                   QRegularExpression::MultilineOption)
                                    .match(fields)
                                    .captured(1);
        // The libraries come from dpkg-shlibdeps; the scripts' tools and the plugins by name.
        for (const char* package :
             {"libc6", "libqt6core6", "libqt6widgets6", "libqt6sql6", "libusb-1.0-0", "libacl1",
              "adduser", "acl", "libqt6sql6-sqlite"})
            QVERIFY2(QRegularExpression(
                         QStringLiteral("(^|, )%1( |,|$)").arg(QRegularExpression::escape(package)))
                         .match(depends)
                         .hasMatch(),
                     qPrintable(QStringLiteral("%1 not in: %2").arg(package, depends)));
    }

    // The installation settings are a configuration file: an administrator's changes survive
    // an upgrade, and dpkg gives the file to the program's group, which postinst makes.
    void settingsAreAConfigurationFileOfTheGroup() {
        // conffiles must list exactly this one file.
        QCOMPARE(Info(QStringLiteral("conffiles")).trimmed(),
                 QStringLiteral("/etc/rof2-service/install.ini"));
        const QString postinst = Info(QStringLiteral("postinst"));
        QVERIFY(postinst.contains(QStringLiteral("addgroup --system rof2-service")));
        // The override makes root the owner and rof2-service the group, with mode 0640, matching
        // the mode expected in layout.
        QVERIFY(postinst.contains(QStringLiteral(
            "dpkg-statoverride --update --add root rof2-service 0640 \"$settings\"")));
        QVERIFY(postinst.contains(QStringLiteral("settings=/etc/rof2-service/install.ini")));
        // The shipped file is loaded from the unpacked tree. It must parse without a problem, name
        // the data folder and carry a non-empty access code.
        const InstallSettings installed =
            InstallSettings::load(Root(QStringLiteral("/etc/rof2-service/install.ini")));
        QVERIFY2(installed.problem().isEmpty(), qPrintable(installed.problem()));
        QCOMPARE(installed.dataDir(), QStringLiteral("/var/lib/rof2-service"));
        QVERIFY(!installed.serviceAccessCode().isEmpty());
    }

    // postinst makes the data folder with the same grant as the program, which accepts it.
    void postinstGrantsWhatTheProgramChecks() {
        const QString postinst = Info(QStringLiteral("postinst"));
        QVERIFY(postinst.contains(QStringLiteral("data=/var/lib/rof2-service")));
        // Captures the quoted grant that postinst passes to setfacl --set for "$data".
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("setfacl --set \"([^\"]+)\" \"\\$data\""))
                .match(postinst);
        QVERIFY2(m.hasMatch(), qPrintable(postinst));
        QCOMPARE(LongForm(m.captured(1)), TVexSecurity::kGrantText);
        // As the script runs it, on a folder of the test's: the program reads back its grant.
        QTemporaryDir dir;
        const QString data = QDir(dir.path()).filePath(QStringLiteral("rof2-service"));
        QVERIFY(QDir().mkdir(data));
        // The grant is applied for real to a fresh folder. TVexSecurity then reads back both
        // lists, and the text must equal the same constant.
        const Run set =
            Exec(QStringLiteral("setfacl"), {QStringLiteral("--set"), m.captured(1), data});
        QVERIFY2(set.code == 0, qPrintable(set.out));
        QString text;
        QVERIFY(TVexSecurity(data).ObjectGetSecurityDescriptorAsString(TVexSecurity::kBothLists,
                                                                       &text));
        QCOMPARE(text, TVexSecurity::kGrantText);
        // Both maintainer scripts must pass the shell's syntax check.
        QVERIFY(sh(postinst));
        QVERIFY(sh(Info(QStringLiteral("postrm"))));
    }

    // The desktop entry starts the installed program with the installed icon; AppStream
    // launches that entry.
    void desktopEntryAndIcons() {
        QFile entry(Root(QStringLiteral("/usr/share/applications/rof2-service.desktop")));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        // Each line is matched between newlines, so it must be a whole line and not the file's
        // first.
        QVERIFY(text.contains(QStringLiteral("\nName=Сервис для РОФ-2\n")));
        QVERIFY(text.contains(QStringLiteral("\nExec=rof2-service\n")));
        QVERIFY(text.contains(QStringLiteral("\nIcon=rof2-service\n")));
        QVERIFY(text.contains(QStringLiteral("\nCategories=")));
        QFile meta(Root(QStringLiteral("/usr/share/metainfo/ru.rof2.service.metainfo.xml")));
        QVERIFY(meta.open(QIODevice::ReadOnly));
        QVERIFY(meta.readAll().contains(
            "<launchable type=\"desktop-id\">rof2-service.desktop</launchable>"));
        for (int size : {48, 64, 128}) {
            // Each PNG must decode and have the size its folder names.
            const QImage icon(Root(
                QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/rof2-service.png").arg(size)));
            QCOMPARE(icon.size(), QSize(size, size));
        }
    }

    // The packaged program runs (stripped, its libraries found) and says its version.
    void programRuns() {
        // Runs the unpacked binary directly with a 30 s limit. Its libraries must therefore be
        // found on this system, not in the temporary root.
        const Run r = Exec(Root(QStringLiteral("/usr/bin/rof2-service")),
                           {QStringLiteral("--version")}, 30000);
        QVERIFY2(r.code == 0, qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral(ROF2_VERSION)), qPrintable(r.out));
    }

private:
    // The script is one the shell can read.
    static bool sh(const QString& script) {
        // The script is written to a temporary file and checked with sh -n, which parses without
        // running it.
        QTemporaryFile f;
        if (!f.open())
            return false;
        f.write(script.toUtf8());
        f.close();
        const Run r = Exec(QStringLiteral("sh"), {QStringLiteral("-n"), f.fileName()});
        if (r.code != 0)
            qWarning("%s", qPrintable(r.out));
        // The script must also begin with the "#!/bin/sh" line, so an empty script from a failed
        // Info call is rejected.
        return r.code == 0 && script.startsWith(QLatin1String("#!/bin/sh\n"));
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
