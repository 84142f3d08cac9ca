// The spreadsheet export from the window: which commands the user gets and when they are
// enabled, what an export starts, its status panels and its failures, and "Сохранить как…".
#include "common/mainwindowfixture.h"
#include "output/libreoffice.h"
#include "views/exportcommands.h"
#include "views/optionstab.h"
#include "views/recordstab.h"

#include <QTest>

using namespace rof2;
using namespace rof2::test;

namespace {

SpreadsheetApps Apps(bool calc, bool excel) {
    SpreadsheetApps a;
    if (calc)
        a.calcProgram = QStringLiteral("/usr/bin/soffice");
    if (excel) {
        a.xlsxApp = QStringLiteral("gnumeric.desktop");
        a.opener = QStringLiteral("/usr/bin/xdg-open");
    }
    return a;
}

// The window with the programs a test gives it, the programs it would start recorded
// instead, and the temporary files in a folder of the test's.
struct ExportFixture : MainWindowFixture {
    QTemporaryDir cache;
    std::vector<LaunchCommand> started;
    bool startFails = false;

    ExportFixture(bool calc, bool excel, bool withRecords = true)
        : MainWindowFixture(withRecords, withRecords ? 40 : 0) {
        spreadsheets = Apps(calc, excel);
    }
    ExportCommands& Start() {
        MainWindowFixture::Start();
        ExportCommands* e = w->findChild<ExportCommands*>();
        e->SetFilesFolder(cache.filePath(QStringLiteral("export")));
        e->Start = [this](const LaunchCommand& c, QString* error) {
            started.push_back(c);
            if (startFails)
                *error = QStringLiteral("программа %1 не запускается").arg(c.program);
            return !startFails;
        };
        return *e;
    }
};

} // namespace

class TestExportWindow : public QObject {
    Q_OBJECT

private slots:
    // As the program sets it: dates and times the Russian way.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // Start-up shows the command of each program found; a command is enabled while its
    // program is there and the view holds records, and follows the view's count.
    void commandsFollowProgramsAndRecords_data() {
        QTest::addColumn<bool>("calc");
        QTest::addColumn<bool>("excel");
        QTest::addColumn<bool>("records");
        for (const bool records : {true, false}) {
            const char* r = records ? "records" : "no records";
            QTest::addRow("no program, %s", r) << false << false << records;
            QTest::addRow("Calc, %s", r) << true << false << records;
            QTest::addRow("xlsx application, %s", r) << false << true << records;
            QTest::addRow("both, %s", r) << true << true << records;
        }
    }
    void commandsFollowProgramsAndRecords() {
        QFETCH(bool, calc);
        QFETCH(bool, excel);
        QFETCH(bool, records);
        ExportFixture f(calc, excel, records);
        ExportCommands& e = f.Start();
        TFMain& w = *f.w;
        QCOMPARE(w.actCalc->isVisible(), calc);
        QCOMPARE(w.actExcel->isVisible(), excel);
        QCOMPARE(w.actCalc->isEnabled(), calc && records);
        QCOMPARE(w.actExcel->isEnabled(), excel && records);
        QCOMPARE(e.actExportSave->isEnabled(), records);
        QVERIFY(w.mmiFile->actions().contains(e.actExportSave));
        QVERIFY(!w.optionsTab->chkAsText->isHidden());
        if (!records)
            return;
        // A filter that leaves no row disables them; lifting it enables them again.
        f.Advance(3 * 86400);
        w.recordsTab->rgFiltDate->SetItemIndex(RecordFilter::DateToday);
        QCOMPARE(w.PanelText(0), QStringLiteral("Записей: 0"));
        QVERIFY(!w.actCalc->isEnabled());
        QVERIFY(!w.actExcel->isEnabled());
        QVERIFY(!e.actExportSave->isEnabled());
        w.recordsTab->rgFiltDate->SetItemIndex(RecordFilter::DateOff);
        QCOMPARE(w.actCalc->isEnabled(), calc);
        QCOMPARE(w.actExcel->isEnabled(), excel);
        QVERIFY(e.actExportSave->isEnabled());
    }

    // Each command writes the view's rows into a file of the cache folder and hands it to
    // its program as one argument; the file goes when the program ends.
    void exportStartsTheProgram_data() {
        QTest::addColumn<bool>("calc");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("before"); // the arguments before the file
        QTest::newRow("Calc") << true << "/usr/bin/soffice" << QStringList{"--calc", "-n"};
        QTest::newRow("xlsx application") << false << "/usr/bin/xdg-open" << QStringList{};
    }
    void exportStartsTheProgram() {
        QFETCH(bool, calc);
        QFETCH(QString, program);
        QFETCH(QStringList, before);
        ExportFixture f(calc, !calc);
        f.Start();
        TFMain& w = *f.w;
        (calc ? w.actCalc : w.actExcel)->trigger();
        QCOMPARE(f.started.size(), size_t(1));
        const LaunchCommand& c = f.started.front();
        QCOMPARE(c.program, program);
        QCOMPARE(c.args.mid(0, before.size()), before);
        QCOMPARE(c.args.size(), before.size() + 1);
        const QString file = c.args.constLast();
        QVERIFY(file.startsWith(f.cache.path()));
        QFile x(file);
        QVERIFY(x.open(QIODevice::ReadOnly));
        QCOMPARE(x.read(2), QByteArray("PK")); // a zip container, as .xlsx is
        x.close();
        QCOMPARE(w.PanelText(2),
                 calc ? QStringLiteral("Экспорт в Calc") : QStringLiteral("Экспорт в Excel"));
        QCOMPARE(w.PanelText(3), QStringLiteral("OK"));
        QVERIFY(f.dialogs.boxes.empty());
        f.w.reset();
        QVERIFY(!QFile::exists(file));
    }

    // What Calc opens is what the grid shows: its rows, its visible columns, with the
    // text option its texts (read back by LibreOffice).
    void calcGetsTheGridsTexts() {
        if (LibreOfficeReader::Program().isEmpty())
            QSKIP("LibreOffice (libreoffice-calc-nogui) is not installed");
        ExportFixture f(true, false);
        f.Start();
        TFMain& w = *f.w;
        w.optionsTab->chkAsText->setChecked(true);
        // Fewer sensor columns than the records hold: the hidden ones stay out.
        w.recordsTab->SetMaxTCnt(5);
        w.actCalc->trigger();
        QCOMPARE(f.started.size(), size_t(1));
        const QString file = f.started.front().args.constLast();
        QTemporaryDir out;
        LibreOfficeReader reader;
        QString error;
        QVERIFY2(reader.Convert({file}, out.path(), &error), qPrintable(error));
        const QStringList lines = LibreOfficeReader::Lines(
            out.filePath(QFileInfo(file).completeBaseName() + QStringLiteral("-Отчет.csv")));
        const RecordsModel& m = *w.recordsTab->model;
        const int columns = RecordsModel::ColFirstLevel + w.recordsTab->MaxTCnt();
        QCOMPARE(columns, 9);
        QCOMPARE(lines.size(), m.rowCount() + 1);
        QCOMPARE(m.rowCount(), 40);
        for (int r = 0; r < m.rowCount(); ++r) {
            const QStringList cells = lines.at(r + 1).split(QLatin1Char(';'));
            QCOMPARE(cells.size(), columns);
            // The date with the time to the second, the grid's to the minute.
            QVERIFY2(cells.at(0).startsWith(QLatin1Char('"') + m.Text(r, 0)),
                     qPrintable(cells.at(0)));
            for (int c = 1; c < columns; ++c) {
                const QString t = m.Text(r, c);
                QCOMPARE(cells.at(c), t.isEmpty() ? t : QLatin1Char('"') + t + QLatin1Char('"'));
            }
        }
    }

    // A failure ends in the error box with its reason, and the state panel says so.
    void failuresAreShown_data() {
        QTest::addColumn<bool>("folderBlocked");
        QTest::addColumn<QString>("text");
        QTest::newRow("program does not start")
            << false << "Не удалось открыть таблицу: программа /usr/bin/soffice не запускается.";
        QTest::newRow("cache folder cannot be made") << true << "Не удалось создать папку «";
    }
    void failuresAreShown() {
        QFETCH(bool, folderBlocked);
        QFETCH(QString, text);
        ExportFixture f(true, false);
        ExportCommands& e = f.Start();
        f.startFails = true;
        if (folderBlocked) {
            QFile blocker(f.cache.filePath(QStringLiteral("file")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            e.SetFilesFolder(blocker.fileName() + QStringLiteral("/export"));
        }
        f.w->actCalc->trigger();
        QCOMPARE(f.dialogs.boxes.size(), size_t(1));
        const Box& b = f.dialogs.boxes.front();
        QCOMPARE(b.caption, QStringLiteral("Сервис для РОФ-2"));
        QVERIFY2(b.text.startsWith(text), qPrintable(b.text));
        QCOMPARE(b.icon, DialogService::Icon::Error);
        QCOMPARE(f.w->PanelText(2), QStringLiteral("Экспорт в Calc"));
        QCOMPARE(f.w->PanelText(3), QStringLiteral("Ошибка"));
    }

    // "Сохранить как…" writes the file the user names, with the suffix of the chosen type
    // when the name has none; cancelling writes nothing and reports nothing.
    void saveAs_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("written");
        QTest::newRow("xlsx") << "records.xlsx"
                              << "Книга Excel (*.xlsx)"
                              << "records.xlsx";
        QTest::newRow("csv without suffix") << "records"
                                            << "Текст CSV, разделитель «;» (*.csv)"
                                            << "records.csv";
        QTest::newRow("cancelled") << ""
                                   << "Книга Excel (*.xlsx)"
                                   << "";
    }
    void saveAs() {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QFETCH(QString, written);
        ExportFixture f(false, false);
        ExportCommands& e = f.Start();
        QTemporaryDir dir;
        QString offered;
        e.ChooseFile = [&](QWidget*, const QString& caption, const QString&, const QString& filters,
                           QString* chosen) {
            offered = caption + QLatin1Char('|') + filters;
            *chosen = filter;
            return name.isEmpty() ? QString() : dir.filePath(name);
        };
        const QString panel2 = f.w->PanelText(2);
        e.actExportSave->trigger();
        QCOMPARE(offered, QStringLiteral("Сохранить записи как|Книга Excel (*.xlsx);;"
                                         "Текст CSV, разделитель «;» (*.csv)"));
        QVERIFY(f.dialogs.boxes.empty());
        QVERIFY(f.started.empty());
        if (written.isEmpty()) {
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
            QCOMPARE(f.w->PanelText(2), panel2);
            return;
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
        QCOMPARE(f.w->PanelText(2), QStringLiteral("Сохранить как…"));
        QCOMPARE(f.w->PanelText(3), QStringLiteral("OK"));
        QFile x(dir.filePath(written));
        QVERIFY(x.open(QIODevice::ReadOnly));
        const QByteArray head = x.read(64);
        if (written.endsWith(QStringLiteral(".csv")))
            QVERIFY(head.startsWith(QByteArray("\xEF\xBB\xBF") +
                                    QStringLiteral("Дата и время;").toUtf8()));
        else
            QVERIFY(head.startsWith("PK"));
    }
};

QTEST_MAIN(TestExportWindow)
#include "tst_exportwindow.moc"
