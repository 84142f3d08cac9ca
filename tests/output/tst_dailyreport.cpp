// The daily report on paper: rendered to PDF and read back as a reader of the file sees
// it: the title and footer texts, the markers in the cells, the orientation, the pages
// and where the rows stand against the footer. Also the report of a day written from
// the store and the settings file without a window.
#include "database/rof2store.h"
#include "device/qdevicetime.h"
#include "models/recordset.h"
#include "output/dailyreport.h"
#include "output/reportfile.h"
#include "output/timeformat.h"
#include "settings/settings.h"

#include "output/pdftext.h"

#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace rof2;
using namespace rof2::test;

namespace {

// Every record falls on this day and each report covers it. The title checks look for "за
// 01.05.2024", so DateListText must render this date that way.
const QDate kDay(2024, 5, 1);
// The seconds are 45 so the tests can show that the footer drops them: "14:07" must appear and
// "14:07:45" must not. The date is the day after kDay, so "01.05.2024" comes only from the title
// and titleAndFooter can count it exactly once.
const QDateTime kPrinted(QDate(2024, 5, 2), QTime(14, 7, 45));

// One day of `rows` records of suspension 1 every ten minutes from midnight, each with
// `sensors` levels at 20.0, 20.1, ...; suspension 1 is registered with `sensors` sensors.
struct Day {
    RecordSet set;
    SuspensionIndex suspensions;
    // The constructor always overwrites this value; every Row call and the suspension registration
    // read it.
    int sensors = 3;

    // Suspension 1 is registered with the same count the rows carry, so no row is marked as
    // missing sensors. Row i starts at i * 600 seconds, so 144 rows fill the day from 00:00 to
    // 23:50.
    Day(int rows, int sensors_) : sensors(sensors_) {
        suspensions.Set(1, sensors, {});
        for (int i = 0; i < rows; ++i)
            set.Append(Row(i * 600, 1, sensors));
    }
    // Builds one record on kDay for any time, suspension and sensor count. Callers can append it
    // as it is, or first change a level to get a hot, cold or short record.
    RecordRow Row(int seconds, int podvN, int sensCnt) const {
        RecordRow r;
        r.day = static_cast<int32_t>(kDay.toJulianDay());
        r.seconds = seconds;
        // The record number comes from the minute of the day: 600 s gives 11, and 08:00 (28800 s)
        // gives 481.
        r.recN = seconds / 60 + 1;
        r.podvN = static_cast<int16_t>(podvN);
        r.sensCnt = static_cast<int16_t>(sensCnt);
        r.tDev = 19.5;
        // Every level starts with no value, so levels past sensCnt stay empty. The "missing"
        // record in markersOnPaper relies on this to get its "X" in the last column.
        r.t.fill(kNoValue);
        // The loop bound is capped at kMaxLevels, so r.t is never indexed past its end, whatever
        // sensCnt asks for.
        for (int l = 0; l < std::min(sensCnt, int(kMaxLevels)); ++l)
            r.t[static_cast<size_t>(l)] = 20.0 + l / 10.0;
        return r;
    }
    // The model as the records view holds it with the day chosen in the date filter.
    std::unique_ptr<RecordsModel> Model(const ViewFormat& f = {}) const {
        auto m = std::make_unique<RecordsModel>();
        // The model gets the whole set and the suspension list, then narrows them to kDay through
        // the date filter.
        m->SetData(set, suspensions);
        RecordFilter filter;
        filter.date = RecordFilter::DateChosen;
        // The filter carries both the date text and kDay itself, the way the records view fills
        // them.
        filter.dateText = DateListText(kDay);
        m->ApplyFilter(filter, kDay);
        // The format is set after the filter. A default ViewFormat is used unless a test passes
        // decimals or a setpoint.
        m->SetFormat(f);
        return m;
    }
};

// The default setpoint 35 is the one the "defaults" row of titleAndFooter expects in the legend.
ReportTexts Texts(const QString& h1 = QStringLiteral("Карта температурного режима"),
                  const QString& h2 = QStringLiteral("склада напольного хранения N-ского КХП"),
                  int setpoint = 35) {
    ReportTexts t;
    t.header1 = h1;
    t.header2 = h2;
    t.dateText = DateListText(kDay);
    t.setpoint = setpoint;
    // Every report built from these texts prints kPrinted in its footer.
    t.printedAt = kPrinted;
    return t;
}

// Renders on A4 in the given orientation; the page count as the report worked it out.
int Render(const DailyReport& report, const QString& path,
           QPageLayout::Orientation o = QPageLayout::Portrait) {
    QString error;
    int pages = 0;
    // The page is A4 with the report's own margins, in millimetres; only the orientation varies.
    const QPageLayout page(QPageSize(QPageSize::A4), o, DailyReport::Margins(),
                           QPageLayout::Millimeter);
    // A failure is only logged here. Callers notice it because they compare the returned page
    // count with 1 or check that it is at least 1.
    if (!WriteReportPdf(report, path, page, &error, &pages))
        qWarning("%s", qPrintable(error));
    return pages;
}

// The lines of a text with their trailing blanks cut.
QStringList Lines(const QString& text) {
    // pdftotext -layout pads lines with blanks, so trailing blanks are cut to make "$" anchors and
    // endsWith checks work.
    QStringList out;
    for (const QString& l : text.split(QLatin1Char('\n')))
        out << QString(l).remove(QRegularExpression(QStringLiteral("\\s+$")));
    return out;
}

} // namespace

// Qt Test runs these slots in the order they are declared; each *_data slot supplies the rows for
// the slot after it.
class TstDailyReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void titleAndFooter_data();
    void titleAndFooter();
    void orientation_data();
    void orientation();
    void markersOnPaper_data();
    void markersOnPaper();
    void pages_data();
    void pages();
    void longHeaderStaysOnThePage();
    void unwritableFile();
    void longTimeFormat();
    void fromStoreAndSettings_data();
    void fromStoreAndSettings();
    void emptyDayWritesNothing();

private:
    // Every test writes into this one folder. A file name reused across data rows (title.pdf,
    // orient.pdf, ...) is overwritten by each row.
    QTemporaryDir tmp_;
    QString Path(const QString& name) const { return tmp_.filePath(name); }
};

void TstDailyReport::initTestCase() {
    QVERIFY(tmp_.isValid());
    // To look at the pages afterwards.
    if (qEnvironmentVariableIsSet("ROF2_KEEP_REPORTS")) {
        // The folder is kept after the run when ROF2_KEEP_REPORTS is set.
        tmp_.setAutoRemove(false);
        qInfo("reports in %s", qPrintable(tmp_.path()));
    }
    // The test case fails only when "pdfinfo -v" yields a null string and pdfinfo cannot be found
    // on the path either. Without the tool, every page count and page size read back would be
    // zero.
    if (RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-v")}).isNull() &&
        QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QFAIL("pdfinfo (poppler-utils) is needed to read the reports back");
}

void TstDailyReport::titleAndFooter_data() {
    QTest::addColumn<QString>("header1");
    QTest::addColumn<QString>("header2");
    QTest::addColumn<int>("setpoint");
    QTest::addColumn<QString>("legendFirst");
    // legendFirst is the first legend line, which must end the footer line that holds
    // "Распечатано".
    QTest::newRow("defaults") << QStringLiteral("Карта температурного режима")
                              << QStringLiteral("склада напольного хранения N-ского КХП") << 35
                              << QStringLiteral("> - температура превышает 35°C,");
    // The number alone: no leading zeros, no decimals.
    QTest::newRow("setpoint 0") << QStringLiteral("Карта") << QStringLiteral("Склад 2") << 0
                                << QStringLiteral("> - температура превышает 0°C,");
    QTest::newRow("setpoint 70") << QStringLiteral("Карта") << QStringLiteral("Склад 2") << 70
                                 << QStringLiteral("> - температура превышает 70°C,");
    // With no headers, the title is just the date line; the else branch in titleAndFooter checks
    // that every line above it is blank.
    QTest::newRow("empty headers")
        << QString() << QString() << 35 << QStringLiteral("> - температура превышает 35°C,");
}

void TstDailyReport::titleAndFooter() {
    QFETCH(QString, header1);
    QFETCH(QString, header2);
    QFETCH(int, setpoint);
    QFETCH(QString, legendFirst);
    // Twelve rows every ten minutes end at 01:50 (11 * 600 s), the row checked below.
    const Day day(12, 3);
    const auto model = day.Model();
    const DailyReport report(*model, ReportColumns(3), Texts(header1, header2, setpoint));
    const QString path = Path(QStringLiteral("title.pdf"));
    QCOMPARE(Render(report, path), 1);
    const QStringList lines = Lines(PdfText(path));

    // The title: the two headers (when there are any), then " за " and the date.
    const int dateLine =
        lines.indexOf(QRegularExpression(QStringLiteral("^\\s*за 01\\.05\\.2024$")));
    QVERIFY2(dateLine >= 0, qPrintable(lines.join(QLatin1Char('\n'))));
    if (!header1.isEmpty()) {
        // The header goes into the pattern unescaped, so row headers must not contain
        // regular-expression characters. The headers must stand on the two lines just above the
        // date.
        QCOMPARE(lines.indexOf(QRegularExpression(QStringLiteral("^\\s*") + header1 + '$')),
                 dateLine - 2);
        QCOMPARE(lines.indexOf(QRegularExpression(QStringLiteral("^\\s*") + header2 + '$')),
                 dateLine - 1);
    } else {
        for (int i = 0; i < dateLine; ++i)
            QVERIFY2(lines[i].trimmed().isEmpty(), qPrintable(lines[i]));
    }
    // The first column holds the time alone under "Время"; the date is in the title only.
    const QString text = lines.join(QLatin1Char('\n'));
    QVERIFY(text.contains(QStringLiteral("Время")));
    QVERIFY(!text.contains(QStringLiteral("Дата и время")));
    // The row for 01:50 shows the time, suspension 1, the sensor count 3 and the logger
    // temperature 19.5, in that order.
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("^\\s*01:50\\s+1\\s+3\\s+19\\.5"),
                                             QRegularExpression::MultilineOption)));
    // Exactly one occurrence: the date appears in the title only, and the footer's print date is
    // the following day.
    QCOMPARE(text.count(QStringLiteral("01.05.2024")), 1);

    // The footer: print time without seconds, the page, and the legend's two lines.
    const QString footer = lines.filter(QStringLiteral("Распечатано")).value(0);
    // The blank after "14:07" shows that the page number and legend follow on the same line.
    QVERIFY2(footer.startsWith(QStringLiteral("Распечатано 02.05.2024 в 14:07 ")),
             qPrintable(footer));
    QVERIFY(!text.contains(QStringLiteral("14:07:45")));
    QVERIFY2(footer.contains(QRegularExpression(QStringLiteral("\\sЛист 1 из 1\\s"))),
             qPrintable(footer));
    QVERIFY2(footer.endsWith(legendFirst), qPrintable(footer));
    // The second legend line must be the line right after the footer line.
    const int at = lines.indexOf(footer);
    QVERIFY(lines.value(at + 1).endsWith(QStringLiteral("! - есть неисправные датчики")));
}

void TstDailyReport::orientation_data() {
    // As the row names show, 2 means automatic, 0 landscape and 1 portrait. Automatic switches to
    // landscape between 16 and 17 sensors.
    QTest::addColumn<int>("paperOrient");
    QTest::addColumn<int>("sensors");
    QTest::addColumn<bool>("landscape");
    QTest::newRow("automatic, 16 sensors") << 2 << 16 << false;
    QTest::newRow("automatic, 17 sensors") << 2 << 17 << true;
    QTest::newRow("automatic, 3 sensors") << 2 << 3 << false;
    QTest::newRow("landscape, 3 sensors") << 0 << 3 << true;
    QTest::newRow("portrait, 24 sensors") << 1 << 24 << false;
}

void TstDailyReport::orientation() {
    QFETCH(int, paperOrient);
    QFETCH(int, sensors);
    QFETCH(bool, landscape);
    // Each code in these rows must give an orientation; has_value is checked before it is
    // dereferenced.
    const auto o = ReportOrientation(paperOrient, sensors);
    QVERIFY(o.has_value());
    const Day day(6, sensors);
    const auto model = day.Model();
    const DailyReport report(*model, ReportColumns(sensors), Texts());
    const QString path = Path(QStringLiteral("orient.pdf"));
    QCOMPARE(Render(report, path, *o), 1);
    const PdfInfo info = ReadPdfInfo(path);
    QCOMPARE(info.pages, 1);
    // Landscape is read from the first page's size in points: wider than high.
    QCOMPARE(info.Landscape(), landscape);
    // Every sensor column made it onto the page, with its title and its values whole.
    const QString text = PdfText(path);
    // The last sensor's title must appear and the next one must not. With 17 sensors, "t°17" is
    // present and "t°18" absent.
    QVERIFY2(text.contains(QStringLiteral("t°%1").arg(sensors)), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("t°%1").arg(sensors + 1)));
    // The check expects the default format to show one decimal; 24 sensors give "22.3".
    QVERIFY(text.contains(QString::number(20.0 + (sensors - 1) / 10.0, 'f', 1)));
}

void TstDailyReport::markersOnPaper_data() {
    QTest::addColumn<int>("sensors");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("landscape");
    QTest::newRow("3 sensors, 1 decimal") << 3 << 1 << false;
    QTest::newRow("16 sensors, 2 decimals, portrait") << 16 << 2 << false;
    QTest::newRow("24 sensors, 2 decimals, landscape") << 24 << 2 << true;
}

void TstDailyReport::markersOnPaper() {
    QFETCH(int, sensors);
    QFETCH(int, decimals);
    QFETCH(bool, landscape);
    // The constructor adds no rows; the four records below are added by hand from 07:00 to 10:00.
    Day day(0, sensors);
    // A sound record; one above the setpoint on the last level; one whose logger found a
    // sensor fewer than registered (the level shows "X"); a cold one below zero.
    RecordRow hot = day.Row(8 * 3600, 1, sensors);
    // The hot value goes on the last level, so its marker ends the row.
    hot.t[static_cast<size_t>(sensors - 1)] = 36.25;
    // This record carries one sensor fewer than suspension 1 is registered with, so its last level
    // keeps no value.
    RecordRow missing = day.Row(9 * 3600, 1, sensors - 1);
    RecordRow cold = day.Row(10 * 3600, 1, sensors);
    cold.t[0] = -12.5;
    // The records are appended in time order: sound at 07:00, hot at 08:00, missing at 09:00, cold
    // at 10:00.
    day.set.Append(day.Row(7 * 3600, 1, sensors));
    day.set.Append(hot);
    day.set.Append(missing);
    day.set.Append(cold);
    ViewFormat f;
    f.decimals = decimals;
    // The setpoint for the markers comes from the view format, not from the report texts.
    f.setpoint = 35;
    const auto model = day.Model(f);
    const DailyReport report(*model, ReportColumns(sensors), Texts());
    const QString path = Path(QStringLiteral("markers.pdf"));
    QCOMPARE(Render(report, path, landscape ? QPageLayout::Landscape : QPageLayout::Portrait), 1);
    // Raw mode keeps words apart, so the single blank in "36.25 >" and " X" survives; layout mode
    // could close the gap before a narrow mark.
    const QStringList lines = Lines(PdfText(path, 0, false));
    // Returns the first line that starts with the time followed by a blank, or an empty string if
    // there is none.
    auto rowOf = [&](const QString& time) {
        return lines.filter(QRegularExpression(QStringLiteral("^\\s*") + time + "\\s")).value(0);
    };
    // The expected text is built with QString::number at the same decimals, so the report must
    // round 36.25 as QString::number does.
    const QString hotText = QString::number(36.25, 'f', decimals) + QStringLiteral(" >");
    QVERIFY2(rowOf(QStringLiteral("08:00")).endsWith(hotText), qPrintable(lines.join('\n')));
    QVERIFY(!rowOf(QStringLiteral("07:00")).contains(QLatin1Char('>')));
    // The sensor count with " !" and the missing last level as "X".
    const QString missingRow = rowOf(QStringLiteral("09:00"));
    // The row must read: time, suspension 1, then the count found (sensors - 1) with " !"
    // attached.
    QVERIFY2(missingRow.contains(
                 QRegularExpression(QStringLiteral("^\\s*09:00\\s+1\\s+%1 !\\s").arg(sensors - 1))),
             qPrintable(missingRow));
    QVERIFY2(missingRow.endsWith(QStringLiteral(" X")), qPrintable(missingRow));
    // The cold value must keep its minus sign at the chosen decimals, for example "-12.50".
    QVERIFY(rowOf(QStringLiteral("10:00")).contains(QString::number(-12.5, 'f', decimals)));
}

void TstDailyReport::pages_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("sensors");
    QTest::addColumn<bool>("landscape");
    QTest::newRow("one row") << 1 << 3 << false;
    QTest::newRow("a full day, portrait") << 144 << 16 << false;
    // 144 rows are a full day at ten-minute steps; sensor counts of 16 and 24 go with portrait and
    // landscape.
    QTest::newRow("a full day, landscape") << 144 << 24 << true;
}

void TstDailyReport::pages() {
    QFETCH(int, rows);
    QFETCH(int, sensors);
    QFETCH(bool, landscape);
    const Day day(rows, sensors);
    const auto model = day.Model();
    const DailyReport report(*model, ReportColumns(sensors), Texts());
    const QString path = Path(QStringLiteral("pages.pdf"));
    const int pages =
        Render(report, path, landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    QVERIFY(pages >= 1);
    // Only the full day is required to break onto more than one page.
    if (rows == 144)
        QVERIFY2(pages > 1, "a day of 144 records takes more than one page");
    // The page count the report worked out must match the pages pdfinfo finds in the file.
    QCOMPARE(ReadPdfInfo(path).pages, pages);

    // Every page: the title, the column titles again, its own number of the total, and its
    // rows; every record exactly once over all pages, in the day's order.
    QStringList times;
    for (int page = 1; page <= pages; ++page) {
        const QString text = PdfText(path, page);
        QVERIFY(text.contains(QStringLiteral("за 01.05.2024")));
        // Exactly one "Время" per page: the column titles are repeated, and the title and footer
        // never hold the word.
        QCOMPARE(text.count(QStringLiteral("Время")), 1);
        QVERIFY2(text.contains(PageNumberText(page, pages)), qPrintable(text));
        // A row line starts with hh:mm followed by suspension 1. The footer's "14:07" is not at
        // the start of a line, so it is not picked up.
        const auto it = QRegularExpression(QStringLiteral("^\\s*(\\d\\d:\\d\\d)\\s+1\\s"),
                                           QRegularExpression::MultilineOption)
                            .globalMatch(text);
        for (auto i = it; i.hasNext();)
            times << i.next().captured(1);
    }
    QStringList expected;
    for (int i = 0; i < rows; ++i)
        expected << QTime(0, 0).addSecs(i * 600).toString(QStringLiteral("hh:mm"));
    // Exact equality shows each record appears once and in order. For 144 rows, the list runs from
    // 00:00 to 23:50.
    QCOMPARE(times, expected);

    // No row runs into the footer: every cell of a page stands above the footer's first
    // line, and no page is taken by the footer alone.
    const std::vector<PdfWord> words = PdfWords(path);
    for (int page = 1; page <= pages; ++page) {
        // footerTop starts far below any page, so the first footer word found lowers it.
        double footerTop = 1e9, tableBottom = 0, timeColumnEnd = 0;
        for (const PdfWord& w : words) {
            if (w.page != page)
                continue;
            // Taking the smaller y of the two footer words gives the top of the footer's first
            // line.
            if (w.text == QStringLiteral("Распечатано") || w.text == QStringLiteral("Лист"))
                footerTop = std::min(footerTop, w.yMin);
            // The right edge of the "Время" title marks where the time column ends; there is one
            // such title per page, as checked above.
            if (w.text == QStringLiteral("Время"))
                timeColumnEnd = w.xMax;
        }
        QVERIFY(timeColumnEnd > 0);
        for (const PdfWord& w : words) {
            // The times of the rows, under "Время"; the footer's own time stands further right.
            if (w.page == page && w.xMin < timeColumnEnd &&
                QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(w.text).hasMatch())
                tableBottom = std::max(tableBottom, w.yMax);
        }
        QVERIFY2(tableBottom > 0, qPrintable(QStringLiteral("page %1 has no rows").arg(page)));
        // The lowest time cell must end above the top of the footer. With footerTop 780 and a row
        // ending at 790, the check fails.
        QVERIFY2(
            tableBottom < footerTop,
            qPrintable(
                QStringLiteral("page %1: %2 >= %3").arg(page).arg(tableBottom).arg(footerTop)));
    }
}

void TstDailyReport::longHeaderStaysOnThePage() {
    // A header of the full 100 characters is set smaller, not cut at the page's edges.
    const QString header = QStringLiteral("Ж").repeated(100);
    const Day day(3, 3);
    const auto model = day.Model();
    const DailyReport report(*model, ReportColumns(3), Texts(header, QStringLiteral("x")));
    const QString path = Path(QStringLiteral("long.pdf"));
    QCOMPARE(Render(report, path), 1);
    // Finding the whole header in the text shows it was not cut.
    QVERIFY(PdfText(path).contains(header));
    const PdfInfo info = ReadPdfInfo(path);
    for (const PdfWord& w : PdfWords(path))
        if (w.text == header) {
            // The header's box must lie between 0 and the page width in points.
            QVERIFY(w.xMin >= 0);
            QVERIFY2(w.xMax <= info.width, qPrintable(QString::number(w.xMax)));
        }
}

void TstDailyReport::unwritableFile() {
    const Day day(3, 3);
    const auto model = day.Model();
    const DailyReport report(*model, ReportColumns(3), Texts());
    // The folders on this path are never created, so the file cannot be opened.
    const QString path = Path(QStringLiteral("missing/folder/report.pdf"));
    QString error;
    // A default page layout is enough, because the write fails before any page is laid out.
    QVERIFY(!WriteReportPdf(report, path, QPageLayout(), &error));
    QVERIFY2(error.startsWith(QStringLiteral("Не удалось сохранить отчет в файл ")),
             qPrintable(error));
    QVERIFY(error.contains(QStringLiteral("missing/folder/report.pdf")));
    // A failed write must leave no partial file behind.
    QVERIFY(!QFile::exists(path));
}

void TstDailyReport::longTimeFormat() {
    // The system's format until the print command changes it; then "hh:mm" stays.
    QCOMPARE(LongTimeFormat(), SystemLongTimeFormat());
    // The system format must not contain a "t" time-zone field.
    QVERIFY(!SystemLongTimeFormat().contains(QLatin1Char('t')));
    SetLongTimeFormat(QString::fromLatin1(kPrintTimeFormat));
    QCOMPARE(LongTimeFormat(), QStringLiteral("hh:mm"));
    // The print time drops the seconds of kPrinted.
    QCOMPARE(PrintedText(kPrinted, LongTimeFormat()),
             QStringLiteral("Распечатано 02.05.2024 в 14:07"));
}

namespace {

// A data folder with the store and a settings file, as the program leaves them.
struct DataFolder {
    // dir is declared first: settings is built from dir.path(), and members are initialised in
    // declaration order.
    QTemporaryDir dir;
    Rof2Store store;
    Settings settings{dir.path()};

    DataFolder() {
        // The temporary folder already exists, which is what MustExist requires.
        if (!store.Open(dir.path(), Rof2Store::FolderMode::MustExist))
            qFatal("store: %s", qPrintable(store.ErrorText()));
    }
    void Podv(int nomer, int sensCnt) {
        if (!store.InsertSuspension({nomer, sensCnt, {}}))
            qFatal("suspension refused");
    }
    // The time goes through ToDeviceDateTime, the way a logger's record arrives. Anything other
    // than Inserted aborts the whole run.
    void Add(const QDateTime& t, uint32_t recN, int podvN, int sensCnt, double level) {
        RecordBlock r;
        r.dateTime = ToDeviceDateTime(t);
        r.recN = recN;
        r.podvN = podvN;
        r.sensCnt = sensCnt;
        r.tDev = 18.0;
        // Only the levels the block stores are set, all to the same value.
        for (int i = 0; i < r.StoredLevels(); ++i)
            r.t[static_cast<size_t>(i)] = level;
        if (store.InsertRecord(r) != Rof2Store::InsertResult::Inserted)
            qFatal("insert failed");
    }
};

} // namespace

void TstDailyReport::fromStoreAndSettings_data() {
    QTest::addColumn<QString>("orientationName");
    QTest::addColumn<int>("paperOrient"); // the settings file's
    QTest::addColumn<int>("sensors");
    QTest::addColumn<bool>("landscape");
    // Rows with an empty name leave the choice to the settings file. Rows with a name override it.
    QTest::newRow("settings: automatic, 17") << QString() << 2 << 17 << true;
    QTest::newRow("settings: automatic, 16") << QString() << 2 << 16 << false;
    QTest::newRow("settings: landscape") << QString() << 0 << 5 << true;
    // With -1 (no choice made), 20 sensors are expected to come out in portrait.
    QTest::newRow("settings: none chosen") << QString() << -1 << 20 << false;
    QTest::newRow("option: portrait over the settings") << "portrait" << 0 << 20 << false;
    // "auto" overrides the settings' portrait (1): 20 sensors are more than 16, so the page is
    // landscape.
    QTest::newRow("option: auto over the settings") << "auto" << 1 << 20 << true;
}

void TstDailyReport::fromStoreAndSettings() {
    QFETCH(QString, orientationName);
    QFETCH(int, paperOrient);
    QFETCH(int, sensors);
    QFETCH(bool, landscape);
    DataFolder data;
    data.settings.setText(SettingKey::ReportHeader1, QStringLiteral("Склад №3"));
    data.settings.setText(SettingKey::ReportHeader2, QString());
    // A setpoint of 30 and two decimals give the expected "31.50 >" and the legend text "превышает
    // 30°C".
    data.settings.setInteger(SettingKey::tSetpoint, 30);
    data.settings.setInteger(SettingKey::Decs, 2);
    data.settings.setInteger(SettingKey::PaperOrient, paperOrient);
    QVERIFY(data.settings.save());
    // A second Settings object reads back the saved file, so every value reaches the report
    // through the file rather than memory.
    Settings loaded(data.dir.path());
    loaded.load();

    data.Podv(7, sensors);
    // 31.5 is above the setpoint and 12.0 below it; the next-day record must be left out.
    data.Add(QDateTime(kDay, QTime(6, 30)), 1, 7, sensors, 31.5);
    data.Add(QDateTime(kDay, QTime(7, 30)), 2, 7, sensors, 12.0);
    data.Add(QDateTime(kDay.addDays(1), QTime(6, 30)), 3, 7, sensors, 13.0); // another day

    ReportRequest request;
    request.date = kDay;
    request.pdfPath = data.dir.filePath(QStringLiteral("day.pdf"));
    request.now = kPrinted;
    // Without a name, request.paperOrient is left as it is, so the settings decide.
    if (!orientationName.isEmpty())
        request.paperOrient = PaperOrientFromName(orientationName);
    const ReportOutcome out = WriteDailyReport(loaded, data.store, request);
    QVERIFY2(out.Ok(), qPrintable(out.message));
    // Two rows: the record of the following day is not counted.
    QCOMPARE(out.rows, 2);
    QCOMPARE(out.pages, 1);
    QVERIFY(out.message.contains(QStringLiteral("day.pdf")));

    const PdfInfo info = ReadPdfInfo(request.pdfPath);
    QCOMPARE(info.pages, 1);
    QCOMPARE(info.Landscape(), landscape);
    const QString text = PdfText(request.pdfPath);
    QVERIFY(text.contains(QStringLiteral("Склад №3")));
    QVERIFY(text.contains(QStringLiteral("за 01.05.2024")));
    QVERIFY(text.contains(QStringLiteral("> - температура превышает 30°C,")));
    QVERIFY(text.contains(QStringLiteral("31.50 >")));
    QVERIFY(text.contains(QStringLiteral("12.00")));
    // "13.00" must be absent, which shows the next day's record was filtered out.
    QVERIFY(!text.contains(QStringLiteral("13.00")));
    QVERIFY(text.contains(QStringLiteral("t°%1").arg(sensors)));
    QVERIFY(text.contains(QStringLiteral("Распечатано 02.05.2024 в 14:07")));
}

void TstDailyReport::emptyDayWritesNothing() {
    DataFolder data;
    data.Podv(1, 3);
    // The only record is on kDay, but the request below asks for the day before it.
    data.Add(QDateTime(kDay, QTime(6, 30)), 1, 1, 3, 10.0);
    ReportRequest request;
    request.date = kDay.addDays(-1);
    request.pdfPath = data.dir.filePath(QStringLiteral("none.pdf"));
    // Here the settings are the folder's unsaved object, not values read back from a file.
    const ReportOutcome out = WriteDailyReport(data.settings, data.store, request);
    QCOMPARE(out.status, ReportOutcome::Status::NoRecords);
    // The message names the requested day, 30.04.2024, and says no report was made.
    QCOMPARE(out.message, QStringLiteral("За 30.04.2024 записей нет: отчет не создан."));
    // No PDF is written for a day without records.
    QVERIFY(!QFile::exists(request.pdfPath));
}

QTEST_MAIN(TstDailyReport)
#include "tst_dailyreport.moc"
