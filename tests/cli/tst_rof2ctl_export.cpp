// rof2ctl export as a process: the records of a data folder into .csv and .xlsx, the
// filters and options, the JSON result and the refusals.
#include "ctlprocess.h"

#include "common/testrecords.h"
#include "database/rof2store.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace rof2;
using rof2::test::CtlRun;

// Runs rof2ctl export as a child process against one data folder seeded in initTestCase; each
// data-driven slot passes only the command's own arguments through Ctl and checks the exit code,
// the text on stderr or the JSON object, and the written file.
class TestRof2ctlExport : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // Holds ROF2.ini, the database opened by Rof2Store and every exported file; Path joins names
    // onto it.
    QTemporaryDir data_;
    QProcessEnvironment env_;

    // Prepends the path first and the flag second, so {"export"} becomes {"--data-dir", <data
    // folder>, "export"}.
    CtlRun Ctl(QStringList args) {
        args.prepend(data_.path());
        args.prepend(QStringLiteral("--data-dir"));
        return test::RunCtl(args, env_);
    }
    QString Path(const QString& name) const { return QDir(data_.path()).filePath(name); }

private slots:
    void initTestCase() {
        // install.ini lives in home_, apart from the data folder; both paths go into env_ below.
        const QString ini = QDir(home_.path()).filePath(QStringLiteral("install.ini"));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Install]\nServiceAccessCode=code\nTablePassword=x\n");
        f.close();
        env_ = test::CtlEnvironment(home_.path(), ini);
        // Suspension 2 has 4 sensors registered (the columns), 1 has 3; the setpoint 2
        // marks level 3.
        QFile settings(Path(QStringLiteral("ROF2.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Options]\ntSetpoint=2\nExportAsText=1\n");
        settings.close();
        Rof2Store store;
        QVERIFY2(store.Open(data_.path()), qPrintable(store.ErrorText()));
        store.InsertSuspension({1, 3, {}});
        store.InsertSuspension({2, 4, {}});
        store.InsertRecord(test::Rec(1, 1));
        store.InsertRecord(test::Rec(2, 2));
        // Suspension 1 again, dated 02.05.2024 08:00 in the expected rows, a day after records 1
        // and 2; it is the only record the "one day" row finds.
        store.InsertRecord(test::Rec(3, 1, 3, 24 * 60));
    }

    void csv_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("lines"); // after the BOM
        const QString titles =
            QStringLiteral("Дата и время;№подв.;К-во дат.;t°пр.;t°1;t°2;t°3;t°4");
        // Without --as-text the stored values, whatever the window's option says.
        QTest::newRow("all") << QStringList{}
                             << QStringList{titles, "01.05.2024 08:01;1;3;20,5;1,0;2,0;3,0;",
                                            "01.05.2024 08:02;2;3;20,5;1,0;2,0;3,0;",
                                            "02.05.2024 08:00;1;3;20,5;1,0;2,0;3,0;"};
        QTest::newRow("as text, one suspension")
            << QStringList{"--as-text", "--suspension", "2"}
            << QStringList{titles, "01.05.2024 08:02;2;3 !;20,5;1,0;2,0;3,0 >;X"};
        QTest::newRow("one day") << QStringList{"--date", "02.05.2024"}
                                 << QStringList{titles, "02.05.2024 08:00;1;3;20,5;1,0;2,0;3,0;"};
        // section(';', 0, 6) keeps the first seven titles, from the date to t°3, dropping t°4.
        QTest::newRow("a day without records: the columns left from last time")
            << QStringList{"--date=03.05.2024"}
            << QStringList{titles.section(QLatin1Char(';'), 0, 6)};
    }
    void csv() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, lines);
        const QString file = Path(QStringLiteral("out.csv"));
        // The fixed arguments come first and each row's filters after them.
        const CtlRun r = Ctl(QStringList{"export", "--csv", file} + args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.Describe()));
        // The count excludes the title line: the "all" row has 4 lines, so stderr must say
        // "Записей: 3".
        QVERIFY2(r.Err().contains(QStringLiteral("Записей: %1").arg(lines.size() - 1)),
                 qPrintable(r.Describe()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The UTF-8 byte order mark; mid(3) skips its three bytes before decoding.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QStringList got = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        // Every line ends in CRLF, the last one too, so split leaves an empty string at the end.
        QCOMPARE(got.takeLast(), QString());
        QCOMPARE(got, lines);
    }

    void xlsxWithJson_data() {
        QTest::addColumn<QString>("layout");
        QTest::newRow("default") << "";
        QTest::newRow("calc") << "calc";
        QTest::newRow("excel") << "excel";
    }
    void xlsxWithJson() {
        QFETCH(QString, layout);
        // Any name: the option says the type.
        const QString file = Path(QStringLiteral("out.dat"));
        // --json goes before the subcommand; suspension 1 owns records 1 and 3, hence 2 records
        // below.
        QStringList args{"--json", "export", "--xlsx", file, "--suspension", "1"};
        if (!layout.isEmpty())
            args << "--layout" << layout;
        const CtlRun r = Ctl(args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.Describe()));
        const QJsonObject o = r.Json().object();
        QCOMPARE(o.value("ok").toBool(), true);
        QCOMPARE(o.value("records").toInt(), 2);
        QCOMPARE(o.value("file").toString(), file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // An .xlsx is a ZIP archive, which begins with "PK", whatever the file's extension.
        QCOMPARE(f.read(2), QByteArray("PK"));
    }

    // Exit code 2 marks a rejected argument, 1 a file that could not be written; message is
    // searched for in stderr.
    void refusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << QStringList{"export"} << 2 << "--xlsx";
        QTest::newRow("two files")
            << QStringList{"export", "--xlsx", "a.xlsx", "--csv", "a.csv"} << 2 << "--xlsx";
        QTest::newRow("unknown layout")
            << QStringList{"export", "--xlsx", "a.xlsx", "--layout", "ods"} << 2 << "ods";
        QTest::newRow("layout of a csv")
            << QStringList{"export", "--csv", "a.csv", "--layout", "calc"} << 2 << "--layout";
        QTest::newRow("date not as the list writes it")
            << QStringList{"export", "--csv", "a.csv", "--date", "2024-05-02"} << 2 << "2024-05-02";
        QTest::newRow("suspension not a number")
            << QStringList{"export", "--csv", "a.csv", "--suspension", "x"} << 2 << "«x»";
        QTest::newRow("suspension 0")
            << QStringList{"export", "--csv", "a.csv", "--suspension", "0"} << 2 << "«0»";
        QTest::newRow("folder that does not exist")
            << QStringList{"export", "--csv", "/nonexistent/folder/a.csv"} << 1
            << "Не удалось записать файл «/nonexistent/folder/a.csv»";
    }
    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const CtlRun r = Ctl(args);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.Describe()));
        QVERIFY2(r.Err().contains(message), qPrintable(r.Describe()));
        // Relative names resolve against the test's working directory, so no row may leave a file
        // there.
        QVERIFY(!QFile::exists(QStringLiteral("a.csv")) &&
                !QFile::exists(QStringLiteral("a.xlsx")));
    }
};

// QTEST_GUILESS_MAIN gives the test a QCoreApplication; the child process does the writing.
QTEST_GUILESS_MAIN(TestRof2ctlExport)
#include "tst_rof2ctl_export.moc"
