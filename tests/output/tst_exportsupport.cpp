// What surrounds the spreadsheet file: finding the programs, the commands that open a
// file, the temporary files, the .csv, and the export without a window.
#include "common/testrecords.h"
#include "database/rof2store.h"
#include "output/exportfiles.h"
#include "output/headlessexport.h"
#include "output/spreadsheetapps.h"
#include "settings/settings.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

#include <cmath>
#include <map>

using namespace rof2;

// Registers SheetLayout as a metatype so that columnWidths_data can store it in a data row with
// QTest::addColumn and columnWidths can read it back with QFETCH.
Q_DECLARE_METATYPE(SheetLayout)

namespace {

// A desktop made of a PATH and of what its programs print.
struct FakeDesktop {
    // Only names listed here are found: findExecutable answers "/usr/bin/<name>" for them and an
    // empty string for any other name, and that empty string stands for "not on the PATH".
    QStringList programs;               // names on the PATH
    // A program that has no entry here prints an empty string.
    std::map<QString, QString> outputs; // program name -> what it prints
    // Filled by the output lambda, so detection can check which queries were actually run and with
    // which arguments.
    QStringList calls;                  // "name args" of every program run

    // Both lambdas capture this, so the FakeDesktop must outlive the probe. Changes made to
    // programs or outputs after Probe() is called are still seen by the probe.
    SpreadsheetProbe Probe() {
        SpreadsheetProbe p;
        p.findExecutable = [this](const QString& name) {
            return programs.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        };
        p.output = [this](const QString& program, const QStringList& args) {
            // Keeps only the last path component, so a call to "/usr/bin/gio" is recorded and
            // looked up as "gio", the same key used in outputs.
            const QString name = program.section(QLatin1Char('/'), -1);
            calls << name + QLatin1Char(' ') + args.join(QLatin1Char(' '));
            const auto it = outputs.find(name);
            return it == outputs.end() ? QString() : it->second;
        };
        return p;
    }
};

// One member of a zip container (an .xlsx), as text.
QString ZipMember(const QString& path, const char* member) {
    int err = 0;
    // Returns an empty string when the archive cannot be opened, so a test that reads a broken
    // .xlsx fails on its regex matches rather than crashing.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray data;
    // A member that is missing leaves data empty, but the archive is still closed below.
    if (zip_file_t* f = zip_fopen(z, member, 0)) {
        char buf[65536];
        zip_int64_t n = 0;
        // Reads in 64 KiB chunks until zip_fread returns 0 at the end or a negative value on an
        // error.
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            data.append(buf, static_cast<qsizetype>(n));
        zip_fclose(f);
    }
    zip_close(z);
    return QString::fromUtf8(data);
}

// Returns an empty string when the file cannot be opened.
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the rows for the
// slot of the same name without that suffix, and the test slot reads each row with QFETCH.
class TestExportSupport : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the programs on the PATH, what xdg-mime and gio print, and the expected Calc
    // program, registered .xlsx application and opener. An empty opener means that Excel() is
    // expected to be false.
    void detection_data() {
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<QString>("xdgMime");
        QTest::addColumn<QString>("gioMime");
        QTest::addColumn<QString>("calc");    // the program found for Calc
        QTest::addColumn<QString>("xlsxApp"); // the registered application
        QTest::addColumn<QString>("opener");
        // The trailing newline is part of the program's output. The expected xlsxApp has no
        // newline, so the detection must strip it.
        const QString lo = QStringLiteral("libreoffice-calc.desktop\n");
        QTest::newRow("nothing") << QStringList{} << ""
                                 << ""
                                 << ""
                                 << ""
                                 << "";
        // With both soffice and libreoffice on the PATH, soffice is the one expected.
        QTest::newRow("soffice") << QStringList{"soffice", "libreoffice"} << ""
                                 << ""
                                 << "/usr/bin/soffice"
                                 << ""
                                 << "";
        QTest::newRow("libreoffice alone") << QStringList{"libreoffice"} << ""
                                           << ""
                                           << "/usr/bin/libreoffice"
                                           << ""
                                           << "";
        // Both xdg-open and gio are present here, and xdg-open is expected as the opener.
        QTest::newRow("xdg-mime names an application")
            << QStringList{"xdg-mime", "xdg-open", "gio"} << lo << ""
            << ""
            << "libreoffice-calc.desktop"
            << "/usr/bin/xdg-open";
        // xdg-mime prints only a newline, which counts as no application registered, so no opener
        // is reported even though xdg-open exists.
        QTest::newRow("xdg-mime names none") << QStringList{"xdg-mime", "xdg-open"} << "\n"
                                             << ""
                                             << ""
                                             << ""
                                             << "";
        // A registered application is not enough when neither xdg-open nor gio is on the PATH, so
        // Excel() is expected to be false.
        QTest::newRow("registered, but nothing opens files") << QStringList{"xdg-mime"} << lo << ""
                                                             << ""
                                                             << ""
                                                             << "";
        // gio prints a translated text, and the default application is still expected to be taken
        // from the first line. gio is the opener because xdg-open is absent.
        QTest::newRow("gio's default, translated")
            << QStringList{"gio"} << ""
            << "Приложение по умолчанию для «application/x»: gnumeric.desktop\n"
               "Зарегистрированные приложения:\n\tgnumeric.desktop\n"
            << ""
            << "gnumeric.desktop"
            << "/usr/bin/gio";
        // The "Registered applications" list alone does not count as a default, so no .xlsx
        // application is expected.
        QTest::newRow("gio lists only registered ones")
            << QStringList{"gio"} << ""
            << "No default applications for “application/x”\n"
               "Registered applications:\n\tgnumeric.desktop\n"
            << ""
            << ""
            << "";
    }
    void detection() {
        QFETCH(QStringList, programs);
        QFETCH(QString, xdgMime);
        QFETCH(QString, gioMime);
        QFETCH(QString, calc);
        QFETCH(QString, xlsxApp);
        QFETCH(QString, opener);
        FakeDesktop d;
        d.programs = programs;
        d.outputs["xdg-mime"] = xdgMime;
        d.outputs["gio"] = gioMime;
        const SpreadsheetApps apps = DetectSpreadsheetApps(d.Probe());
        QCOMPARE(apps.calcProgram, calc);
        // Calc() must be true exactly when a Calc program path was found.
        QCOMPARE(apps.Calc(), !calc.isEmpty());
        QCOMPARE(apps.Excel(), !opener.isEmpty());
        // xlsxApp and opener are compared only when Excel() is true, because without an opener the
        // stored values are not checked.
        if (apps.Excel()) {
            QCOMPARE(apps.xlsxApp, xlsxApp);
            QCOMPARE(apps.opener, opener);
        }
        // Whenever xdg-mime exists, detection must have asked it for the default handler of the
        // .xlsx MIME type. The call is recorded as "name args" joined by spaces.
        if (programs.contains("xdg-mime"))
            QVERIFY(d.calls.contains(QStringLiteral(
                "xdg-mime query default "
                "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")));
    }

    // The file goes to the program as one argument, never through a shell.
    void openCommands() {
        // A default-constructed SpreadsheetApps has no programs, so neither command may be valid.
        SpreadsheetApps apps;
        // A name full of shell characters: the expected argument lists carry it unchanged as a
        // single element.
        const QString file = QStringLiteral("/home/u/.cache/x/Записи; rm -rf ~ $(id).xlsx");
        QVERIFY(!apps.CalcCommand(file).IsValid());
        QVERIFY(!apps.ExcelCommand(file).IsValid());
        apps.calcProgram = QStringLiteral("/usr/bin/soffice");
        apps.xlsxApp = QStringLiteral("libreoffice-calc.desktop");
        apps.opener = QStringLiteral("/usr/bin/xdg-open");
        LaunchCommand c = apps.CalcCommand(file);
        QCOMPARE(c.program, QStringLiteral("/usr/bin/soffice"));
        // Calc is started as soffice with --calc and -n, followed by the file.
        QCOMPARE(c.args, (QStringList{"--calc", "-n", file}));
        c = apps.ExcelCommand(file);
        QCOMPARE(c.program, QStringLiteral("/usr/bin/xdg-open"));
        QCOMPARE(c.args, QStringList{file});
        // gio needs the "open" subcommand before the file, while xdg-open takes the file alone.
        apps.opener = QStringLiteral("/usr/bin/gio");
        c = apps.ExcelCommand(file);
        QCOMPARE(c.args, (QStringList{"open", file}));
    }

    void startDetachedReportsAMissingProgram() {
        QString error;
        // A program that does not exist makes StartDetached return false, and the error text must
        // name its path.
        QVERIFY(!StartDetached({QStringLiteral("/nonexistent/soffice"), {}}, &error));
        QVERIFY(error.contains(QStringLiteral("/nonexistent/soffice")));
    }

    // Covers three things: ExportFiles creates the nested folder when it is first asked for a
    // path, hands out a distinct path with the suffix each time, and removes every file it handed
    // out when it is destroyed.
    void temporaryFilesGoAtTheEnd() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("cache/export"));
        QStringList made;
        {
            ExportFiles files(folder);
            QString error;
            for (int i = 0; i < 3; ++i) {
                const QString p = files.NewPath(QStringLiteral(".xlsx"), &error);
                QVERIFY2(!p.isEmpty(), qPrintable(error));
                QVERIFY(p.startsWith(folder + QLatin1Char('/')));
                QVERIFY(p.endsWith(QStringLiteral(".xlsx")));
                QVERIFY(!made.contains(p));
                QFile f(p);
                QVERIFY(f.open(QIODevice::WriteOnly));
                made << p;
            }
            // Files() lists the paths in the order NewPath returned them.
            QCOMPARE(files.Files(), made);
            // 0x0077 is the group and other permission bits. None may be set, so only the owner
            // can read the folder.
            QCOMPARE(QFile::permissions(folder) & 0x0077, QFile::Permissions());
        }
        // Checked after the scope has closed, so this tests the destructor's cleanup.
        for (const QString& p : made)
            QVERIFY(!QFile::exists(p));
    }

    void temporaryFolderThatCannotBeMade() {
        QTemporaryDir dir;
        // An ordinary file stands where a parent folder is needed, so creating the export folder
        // under it must fail.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        ExportFiles files(blocker.fileName() + QStringLiteral("/export"));
        QString error;
        // A failed folder makes NewPath return an empty path and fill the error with the
        // folder-creation message.
        QVERIFY(files.NewPath(QStringLiteral(".xlsx"), &error).isEmpty());
        QVERIFY(error.startsWith(QStringLiteral("Не удалось создать папку")));
    }

    // ";" between fields, decimal comma, UTF-8 with a BOM; the texts with their markers.
    void csv_data() {
        // With asText false, cells are written as plain values. With asText true, some cells carry
        // markers: "4 !", "36,0 >" and "X" in the t°3 column of the first row, as the expected
        // text shows.
        QTest::addColumn<bool>("asText");
        QTest::addColumn<QString>("expected");
        // Worked values: 21.8125 at one decimal gives "21,8", -5.26 gives "-5,3", and 13:05:07 is
        // written as "13:05". kNoValue cells, including the second row's t°пр., stay empty.
        QTest::newRow("numbers") << false
                                 << QStringLiteral(
                                        "Дата и время;№подв.;К-во дат.;t°пр.;t°1;t°2;t°3\r\n"
                                        "14.12.2026 13:05;7;4;20,0;21,8;36,0;\r\n"
                                        "15.12.2026 00:00;9;3;;-5,3;;\r\n");
        QTest::newRow("as text") << true
                                 << QStringLiteral(
                                        "Дата и время;№подв.;К-во дат.;t°пр.;t°1;t°2;t°3\r\n"
                                        "14.12.2026 13:05;7;4 !;20,0;21,8;36,0 >;X\r\n"
                                        "15.12.2026 00:00;9;3;;-5,3;;\r\n");
    }
    void csv() {
        QFETCH(bool, asText);
        QFETCH(QString, expected);
        RecordsModel m;
        RecordSet set;
        RecordRow a;
        // Days are stored as Julian day numbers, and seconds count from midnight: 13*3600+5*60+7 =
        // 47107.
        a.day = static_cast<int32_t>(QDate(2026, 12, 14).toJulianDay());
        a.seconds = 13 * 3600 + 5 * 60 + 7;
        a.podvN = 7;
        a.sensCnt = 4;
        a.tDev = 20.0;
        // Filling with kNoValue first makes every level not set below come out as an empty cell.
        a.t.fill(kNoValue);
        a.t[0] = 21.8125;
        a.t[1] = 36.0;
        // b starts as a copy of a. Each field that must differ is then overwritten, including the
        // temperatures, which are refilled.
        RecordRow b = a;
        // One day later, which gives the "15.12.2026 00:00" row.
        b.day += 1;
        b.seconds = 0;
        b.podvN = 9;
        b.sensCnt = 3;
        b.tDev = kNoValue;
        b.t.fill(kNoValue);
        b.t[0] = -5.26;
        b.t[5] = 99.9; // not among the columns shown
        set.Append(a);
        set.Append(b);
        SuspensionIndex suspensions;
        // Only suspension 7, the first row's suspension, is registered. Suspension 9 of the second
        // row is not.
        suspensions.Set(7, 5, {});
        m.SetData(std::move(set), std::move(suspensions));
        // Both rows must pass this filter, because the write below is expected to report 2 rows.
        m.ApplyFilter({}, QDate(2026, 12, 15));
        m.SetFormat({1, 35, QStringLiteral(".")}); // the file takes a comma whatever the locale
        SheetExportOptions o;
        o.asText = asText;
        // Three levels give the columns t°1 to t°3, which is why b.t[5] never appears.
        o.levels = 3;
        QTemporaryDir dir;
        // The upper-case ".CSV" extension must still select the CSV writer, because the file is
        // checked for a BOM and ";" separators.
        const QString path = dir.filePath(QStringLiteral("x.CSV"));
        const ExportResult r = WriteSpreadsheet(m, o, path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.rows, 2);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The UTF-8 BOM is checked on its own, and the remaining bytes are compared as text.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(QString::fromUtf8(bytes.mid(3)), expected);
    }

    // A failure names the file and the reason, and leaves the file that was there.
    // The Calc layout writes the date and the program's long time format, which the
    // first print command turns into "hh:mm" for the rest of the run.
    void calcTimeFollowsTheProgramsFormat_data() {
        QTest::addColumn<QString>("timeFormat");
        QTest::addColumn<QString>("expected");
        // An empty timeFormat uses the locale's long time format without the zone, so the seconds
        // appear: 13:05:07.
        QTest::newRow("the locale's, zone left out") << QString() << "14.12.2026 13:05:07";
        QTest::newRow("after a print") << "hh:mm"
                                       << "14.12.2026 13:05";
    }
    void calcTimeFollowsTheProgramsFormat() {
        QFETCH(QString, timeFormat);
        QFETCH(QString, expected);
        RecordsModel m;
        RecordSet set;
        RecordRow a;
        a.day = static_cast<int32_t>(QDate(2026, 12, 14).toJulianDay());
        a.seconds = 13 * 3600 + 5 * 60 + 7;
        a.podvN = 7;
        a.sensCnt = 1;
        a.t.fill(kNoValue);
        set.Append(a);
        m.SetData(std::move(set), SuspensionIndex{});
        m.ApplyFilter({}, QDate(2026, 12, 15));
        SheetExportOptions o;
        o.layout = SheetLayout::Calc;
        o.levels = 1;
        // The date part of the expected texts ("14.12.2026") follows this locale.
        o.locale = QLocale(QLocale::Russian, QLocale::Russia);
        o.timeFormat = timeFormat;
        const SheetContent content(m, o);
        // The date-time cell of the first shown row. In the Calc layout it must be text, not a
        // number.
        const SheetCell c = content.Cell(0, RecordsModel::ColDateTime);
        QCOMPARE(c.kind, SheetCell::Kind::Text);
        QCOMPARE(c.text, expected);
    }

    void failedWriteKeepsTheOldFile_data() {
        QTest::addColumn<QString>("name");
        // Both writers are checked, the .xlsx and the .csv.
        QTest::newRow("xlsx") << "out.xlsx";
        QTest::newRow("csv") << "out.csv";
    }
    void failedWriteKeepsTheOldFile() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        RecordsModel m;
        // An empty model is enough, since the file's contents are not checked, only whether the
        // write succeeds.
        m.SetData({}, {});
        // The folders on this path do not exist, so the write must fail, and its error must begin
        // with the "could not write file «" text and contain the file name.
        const QString missing = dir.filePath(QStringLiteral("no/such/folder/") + name);
        ExportResult r = WriteSpreadsheet(m, {}, missing);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.startsWith(QStringLiteral("Не удалось записать файл «")),
                 qPrintable(r.error));
        QVERIFY(r.error.contains(name));
        // A good write replaces an old file whole, and leaves nothing beside it.
        const QString path = dir.filePath(name);
        {
            // The file is closed when this scope ends, before the write below replaces it.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        r = WriteSpreadsheet(m, {}, path);
        QVERIFY2(r.ok, qPrintable(r.error));
        // The old content "old" must be gone after a successful write.
        QVERIFY(ReadText(path) != QStringLiteral("old"));
        // QDir::Hidden is included so that a dot-named temporary file left behind would also be
        // caught. Only the target file may remain.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    // Each sheet column is as wide as its grid column: the grid's pixels taken as points in
    // the Excel layout, as 0.36 mm steps in the Calc layout; columns without a width of their
    // own take the grid's designed widths.
    void columnWidths_data() {
        QTest::addColumn<SheetLayout>("layout");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QList<int>>("gridPixels");
        // The grid's designed pixel widths for the five columns written at levels = 1. They are
        // expected whenever no width is given.
        const QList<int> designed{95, 46, 53, 38, 38};
        // The 0 in the last column means it has no width of its own, so that column is expected to
        // get the designed 38.
        const QList<int> fitted{120, 46, 60, 52, 0};
        QTest::newRow("Excel, designed") << SheetLayout::Excel << QList<int>{} << designed;
        QTest::newRow("Calc, designed") << SheetLayout::Calc << QList<int>{} << designed;
        QTest::newRow("Excel, as the grid draws them")
            << SheetLayout::Excel << fitted << QList<int>{120, 46, 60, 52, 38};
        QTest::newRow("Calc, as the grid draws them")
            << SheetLayout::Calc << fitted << QList<int>{120, 46, 60, 52, 38};
    }
    void columnWidths() {
        QFETCH(SheetLayout, layout);
        QFETCH(QList<int>, widths);
        QFETCH(QList<int>, gridPixels);
        RecordsModel m;
        m.SetData({}, {});
        SheetExportOptions o;
        o.layout = layout;
        o.levels = 1;
        // An empty list leaves o.widths empty, which selects the designed widths.
        o.widths.assign(widths.begin(), widths.end());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("w.xlsx"));
        const ExportResult r = WriteXlsx(m, o, path);
        QVERIFY2(r.ok, qPrintable(r.error));
        const QString sheet = ZipMember(path, "xl/worksheets/sheet1.xml");
        // Captures the first column number and the width of each <col> element in the sheet XML.
        static const QRegularExpression col(
            QStringLiteral("<col min=\"(\\d+)\" max=\"\\d+\" width=\"([0-9.]+)\""));
        QList<int> pixels;
        for (auto it = col.globalMatch(sheet); it.hasNext();) {
            // Widths are kept in characters of the default font, padding included, which a
            // reader draws 7 pixels each.
            const double chars = it.next().captured(2).toDouble();
            // For example, a width of 18.14 characters gives 127 pixels after rounding.
            pixels << static_cast<int>(std::lround(chars * 7));
        }
        QCOMPARE(pixels.size(), gridPixels.size());
        // Screen pixels per grid pixel. Excel: a grid pixel taken as 1 pt is 96/72 ≈ 1.333 px.
        // Calc: a 0.36 mm step is 0.36/25.4*96 ≈ 1.361 px. So the designed 95 should come out near
        // 126.7 px in Excel and 129.3 px in Calc.
        const double perPixel = layout == SheetLayout::Excel ? 96.0 / 72.0 : 0.36 / 25.4 * 96.0;
        // Each column may differ from its expected width by at most one pixel, which absorbs the
        // rounding above.
        for (int c = 0; c < pixels.size(); ++c)
            QVERIFY2(std::abs(pixels[c] - gridPixels[c] * perPixel) <= 1.0,
                     qPrintable(QStringLiteral("column %1: %2 pixels").arg(c).arg(pixels[c])));
    }

    // The command-line export: the store's rows with the settings file's options and filters.
    void headless_data() {
        // ini is the content of ROF2.ini, and an empty string means no options. An invalid date
        // means every day, and suspension -1 means every suspension.
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("suspension");
        QTest::addColumn<QStringList>("lines"); // after the BOM, without line ends
        const QString titles3 = QStringLiteral("Дата и время;№подв.;К-во дат.;t°пр.;t°1;t°2;t°3");
        // Suspension 2 has 4 sensors registered (the columns), 1 has 3.
        QTest::newRow("all, numbers")
            << "" << QDate() << -1
            << QStringList{titles3 + ";t°4", "01.05.2024 08:01;1;3;20,5;1,0;2,0;3,0;",
                           "01.05.2024 08:02;2;3;20,5;1,0;2,0;3,0;",
                           "02.05.2024 08:00;1;3;20,5;1,0;2,0;3,0;"};
        QTest::newRow("one suspension, as text from the settings, two decimals")
            << "[Options]\nExportAsText=1\nDecs=2\ntSetpoint=2\n"
            << QDate() << 2
            << QStringList{titles3 + ";t°4", "01.05.2024 08:02;2;3 !;20,50;1,00;2,00;3,00 >;X"};
        QTest::newRow("one day, the columns of its suspensions only")
            << "[Options]\nExcColsDis=1\n"
            << QDate(2024, 5, 2) << -1
            << QStringList{titles3, "02.05.2024 08:00;1;3;20,5;1,0;2,0;3,0"};
        QTest::newRow("a day without records: titles in the columns left from last time")
            << "[Options]\nMaxTCnt=1\n"
            << QDate(2024, 6, 1) << -1
            << QStringList{QStringLiteral("Дата и время;№подв.;К-во дат.;t°пр.;t°1")};
    }
    void headless() {
        QFETCH(QString, ini);
        QFETCH(QDate, date);
        QFETCH(int, suspension);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        {
            // The settings file must exist before Settings loads it below.
            QFile f(dir.filePath(QStringLiteral("ROF2.ini")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini.toUtf8());
        }
        Rof2Store store;
        QVERIFY2(store.Open(dir.path()), qPrintable(store.ErrorText()));
        store.InsertSuspension({1, 3, {}});
        store.InsertSuspension({2, 4, {}});
        // Going by the expected lines, the store holds three records: suspension 1 and suspension
        // 2 on 01.05.2024 at 08:01 and 08:02, and suspension 1 again on 02.05.2024 at 08:00.
        store.InsertRecord(test::Rec(1, 1));
        store.InsertRecord(test::Rec(2, 2));
        store.InsertRecord(test::Rec(3, 1, 3, 24 * 60));
        Settings settings(dir.path());
        settings.load();
        HeadlessExportRequest req;
        // The type as asked for, whatever the name says.
        req.file = dir.filePath(QStringLiteral("out.txt"));
        req.format = HeadlessExportRequest::Format::Csv;
        req.date = date;
        req.suspension = suspension;
        const ExportResult r = ExportRecords(store, settings, req);
        QVERIFY2(r.ok, qPrintable(r.error));
        // rows counts data lines only, so the title line is subtracted.
        QCOMPARE(r.rows, lines.size() - 1);
        QFile f(req.file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(bytes.mid(3));
        // The file ends with a CRLF, so splitting on it leaves one empty last element, which is
        // removed and checked here.
        QStringList got = text.split(QStringLiteral("\r\n"));
        QCOMPARE(got.takeLast(), QString());
        QCOMPARE(got, lines);
    }
};

QTEST_GUILESS_MAIN(TestExportSupport)
#include "tst_exportsupport.moc"
