// rof2ctl report as a process: the day's report written to PDF from the data folder's
// database and settings file, read back with the poppler tools; the exit codes of a day
// without records, a file that cannot be written and bad arguments.
#include "ctlprocess.h"

#include "database/rof2store.h"
#include "device/qdevicetime.h"
#include "output/pdftext.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace rof2;
using rof2::test::CtlRun;
using rof2::test::PdfText;
using rof2::test::ReadPdfInfo;

namespace {

const QDate kDay(2024, 5, 1);

} // namespace

class TestRof2ctlReport : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    QTemporaryDir data_;
    QProcessEnvironment env_;

    QString Dir() const { return data_.path(); }
    QString File(const QString& name) const { return QDir(Dir()).filePath(name); }
    CtlRun Ctl(const QStringList& args) {
        return test::RunCtl(QStringList{QStringLiteral("--data-dir"), Dir()} + args, env_);
    }

private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        QVERIFY(data_.isValid());
        env_ = test::CtlEnvironment(home_.path(), File(QStringLiteral("no-install.ini")));
        // A day of 20 sensors with one value above the setpoint and a sensor missing, and
        // a record of the next day; the settings as the window saved them.
        Rof2Store store;
        QVERIFY(store.Open(Dir(), Rof2Store::FolderMode::MustExist));
        QVERIFY(store.InsertSuspension({4, 20, QStringLiteral("Склад 1")}));
        for (int i = 0; i < 3; ++i) {
            RecordBlock r;
            r.dateTime = ToDeviceDateTime(QDateTime(kDay, QTime(6 + i, 0)));
            r.recN = static_cast<uint32_t>(i + 1);
            r.podvN = 4;
            r.sensCnt = i == 2 ? 19 : 20;
            r.tDev = 15.0;
            for (int l = 0; l < r.StoredLevels(); ++l)
                r.t[static_cast<size_t>(l)] = i == 1 && l == 0 ? 31.0 : 11.25;
            QVERIFY(store.InsertRecord(r) == Rof2Store::InsertResult::Inserted);
        }
        RecordBlock next;
        next.dateTime = ToDeviceDateTime(QDateTime(kDay.addDays(1), QTime(6, 0)));
        next.recN = 4;
        next.podvN = 4;
        next.sensCnt = 20;
        for (int l = 0; l < 20; ++l)
            next.t[static_cast<size_t>(l)] = 17.75;
        QVERIFY(store.InsertRecord(next) == Rof2Store::InsertResult::Inserted);
        QFile ini(File(QStringLiteral("ROF2.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Options]\r\ntSetpoint=30\r\nDecs=2\r\nReportHeader1=Склад "
                                 "№1\r\nReportHeader2=\r\nPaperOrient=2\r\n")
                      .toUtf8());
    }

    void writesTheDaysReport_data() {
        QTest::addColumn<QStringList>("orientation");
        QTest::addColumn<bool>("landscape");
        // 20 sensor columns: the settings' "automatic" turns the page.
        QTest::newRow("from the settings") << QStringList() << true;
        QTest::newRow("portrait") << QStringList{QStringLiteral("--orientation"),
                                                 QStringLiteral("portrait")}
                                  << false;
        QTest::newRow("landscape")
            << QStringList{QStringLiteral("--orientation=landscape")} << true;
    }
    void writesTheDaysReport() {
        QFETCH(QStringList, orientation);
        QFETCH(bool, landscape);
        const QString pdf = File(QStringLiteral("day.pdf"));
        QFile::remove(pdf);
        const CtlRun r =
            Ctl(QStringList{QStringLiteral("report"), QStringLiteral("--date"),
                            QStringLiteral("01.05.2024"), QStringLiteral("--pdf"), pdf} +
                orientation);
        QVERIFY2(r.exitCode == 0, qPrintable(r.Describe()));
        QVERIFY2(r.Out().contains(QStringLiteral("записей: 3, листов: 1")),
                 qPrintable(r.Describe()));
        const test::PdfInfo info = ReadPdfInfo(pdf);
        QCOMPARE(info.pages, 1);
        QCOMPARE(info.Landscape(), landscape);
        const QString text = PdfText(pdf, 0, false);
        QVERIFY2(text.contains(QStringLiteral("Склад №1")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("за 01.05.2024")));
        QVERIFY(text.contains(QStringLiteral("> - температура превышает 30°C,")));
        QVERIFY(text.contains(QStringLiteral("31.00 >")));
        QVERIFY(text.contains(QStringLiteral("19 !")));
        QVERIFY(text.contains(QStringLiteral("t°20")));
        QVERIFY(!text.contains(QStringLiteral("17.75"))); // the next day
    }

    void jsonNamesTheFile() {
        const QString pdf = File(QStringLiteral("json.pdf"));
        const CtlRun r = Ctl({QStringLiteral("--json"), QStringLiteral("report"),
                              QStringLiteral("--date=01.05.2024"), QStringLiteral("--pdf"), pdf});
        QVERIFY2(r.exitCode == 0, qPrintable(r.Describe()));
        const QJsonObject o = r.Json().object();
        QCOMPARE(o.value(QStringLiteral("command")).toString(), QStringLiteral("report"));
        QCOMPARE(o.value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(o.value(QStringLiteral("records")).toInt(), 3);
        QCOMPARE(o.value(QStringLiteral("pages")).toInt(), 1);
        QCOMPARE(o.value(QStringLiteral("file")).toString(), pdf);
        QVERIFY(QFile::exists(pdf));
    }

    void failures_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString pdf = QStringLiteral("%1/out.pdf");
        QTest::newRow("a day without records")
            << QStringList{QStringLiteral("--date"), QStringLiteral("30.04.2024"),
                           QStringLiteral("--pdf"), pdf}
            << 1 << QStringLiteral("За 30.04.2024 записей нет");
        QTest::newRow("a folder that does not exist")
            << QStringList{QStringLiteral("--date"), QStringLiteral("01.05.2024"),
                           QStringLiteral("--pdf"), QStringLiteral("%1/no/such/out.pdf")}
            << 1 << QStringLiteral("Не удалось сохранить отчет в файл");
        QTest::newRow("no date") << QStringList{QStringLiteral("--pdf"), pdf} << 2
                                 << QStringLiteral("не указана дата");
        QTest::newRow("bad date") << QStringList{QStringLiteral("--date"),
                                                 QStringLiteral("2024-05-01"),
                                                 QStringLiteral("--pdf"), pdf}
                                  << 2 << QStringLiteral("ДД.ММ.ГГГГ");
        QTest::newRow("no file") << QStringList{QStringLiteral("--date"),
                                                QStringLiteral("01.05.2024")}
                                 << 2 << QStringLiteral("--pdf FILE");
        QTest::newRow("bad orientation")
            << QStringList{QStringLiteral("--date"),        QStringLiteral("01.05.2024"),
                           QStringLiteral("--pdf"),         pdf,
                           QStringLiteral("--orientation"), QStringLiteral("sideways")}
            << 2 << QStringLiteral("не auto, portrait или landscape");
    }
    void failures() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        for (QString& a : args)
            a.replace(QStringLiteral("%1"), Dir());
        const CtlRun r = Ctl(QStringList{QStringLiteral("report")} + args);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.Describe()));
        QVERIFY2(r.Err().contains(message), qPrintable(r.Describe()));
        QVERIFY(!QFile::exists(File(QStringLiteral("out.pdf"))));
    }

    void helpNamesTheOptions() {
        const CtlRun r = test::RunCtl({QStringLiteral("report"), QStringLiteral("--help")}, env_);
        QCOMPARE(r.exitCode, 0);
        for (const char* option : {"--date", "--pdf", "--orientation", "auto|portrait|landscape"})
            QVERIFY2(r.Out().contains(QLatin1String(option)), qPrintable(r.Describe()));
        QVERIFY(test::RunCtl({QStringLiteral("--help")}, env_)
                    .Out()
                    .contains(QStringLiteral("report --date")));
    }
};

QTEST_MAIN(TestRof2ctlReport)
#include "tst_rof2ctl_report.moc"
