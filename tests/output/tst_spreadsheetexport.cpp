// The .xlsx files of both layouts as LibreOffice reads them: every case is written once and
// the whole batch converted in one LibreOffice run; each check then reads its sheet.
#include "output/libreoffice.h"
#include "output/spreadsheetexport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>
#include <QUrl>

#include <map>

using namespace rof2;
using rof2::test::LibreOfficeReader;

namespace {

constexpr int kBigRecords = 20440;

// Builds one record from a calendar stamp: the day is stored as its Julian day number and the time
// as seconds since midnight, so 13:05:07 becomes 13*3600 + 5*60 + 7 = 47107. Positions past the
// given levels keep kNoValue.
RecordRow Row(QDate d, QTime t, int podvN, int sensCnt, double tDev, std::vector<double> levels) {
    RecordRow r;
    r.day = static_cast<int32_t>(d.toJulianDay());
    r.seconds = QTime(0, 0).secsTo(t);
    r.podvN = static_cast<int16_t>(podvN);
    r.sensCnt = static_cast<int16_t>(sensCnt);
    r.tDev = tDev;
    // Filling first makes every sensor slot the vector leaves out read as missing rather than as
    // leftover data.
    r.t.fill(kNoValue);
    for (size_t i = 0; i < levels.size(); ++i)
        r.t[i] = levels[i];
    return r;
}

// Two records: suspension 7 registered with 5 sensors, one of them missing, one value over
// the setpoint of 35 and one exactly at it; a record at midnight of an unregistered
// suspension with no logger temperature and a value at level 6, which is not shown.
void FillSmall(RecordsModel& m, int decimals, const QString& point) {
    RecordSet set;
    // The fifth value is the missing sensor: it comes back empty as a number and as "X" in the
    // text form.
    set.Append(Row(QDate(2026, 12, 14), QTime(13, 5, 7), 7, 4, 20.0,
                   {21.8125, 36.0, 35.0, 10.0, kNoValue}));
    set.Append(Row(QDate(2026, 12, 15), QTime(0, 0), 9, 3, kNoValue,
                   {-5.26, 0.0, 50.0, kNoValue, kNoValue, 99.9}));
    SuspensionIndex suspensions;
    suspensions.Set(7, 5, QStringLiteral("Склад 2"));
    m.SetData(std::move(set), std::move(suspensions));
    m.ApplyFilter({}, QDate(2026, 12, 15));
    // The 35 here is the setpoint the existing comment refers to, and decimals and point are the
    // per-case display settings.
    m.SetFormat({decimals, 35, point});
}

// Every (i + l) that is a multiple of 37 is a missing value; otherwise the value runs in tenths
// from -10.0 to 59.9. For example i = 1, l = 0 gives -10.0 + 7 / 10.0 = -9.3, and i = 0, l = 0 is
// missing.
double BigLevel(int i, int l) {
    return (i + l) % 37 == 0 ? kNoValue : -10.0 + ((i * 7 + l * 13) % 700) / 10.0;
}
// Records follow each other every 600 seconds from 2020-01-01 00:00, so record 1 is at 00:10 and
// 20440 records span 12,264,000 seconds.
QDateTime BigStamp(int i) {
    return QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(600LL * i);
}

// All 20 suspensions are registered with 8 sensors, and each record reports 8, so the sensor count
// matches throughout. The logger temperature cycles from 15.0 to 24.9.
void FillBig(RecordsModel& m) {
    RecordSet set;
    for (int i = 0; i < kBigRecords; ++i) {
        std::vector<double> levels;
        for (int l = 0; l < 8; ++l)
            levels.push_back(BigLevel(i, l));
        const QDateTime at = BigStamp(i);
        set.Append(Row(at.date(), at.time(), 1 + i % 20, 8, 15.0 + (i % 100) / 10.0, levels));
    }
    SuspensionIndex suspensions;
    for (int n = 1; n <= 20; ++n)
        suspensions.Set(n, 8, {});
    m.SetData(std::move(set), std::move(suspensions));
    m.ApplyFilter({}, QDate(2026, 1, 1));
    m.SetFormat({1, 35, QStringLiteral(".")});
}

// The title row LibreOffice's CSV gives for five levels: each title quoted, separated by
// semicolons.
const QString kTitles5 =
    QStringLiteral("\"Дата и время\";\"№подв.\";\"К-во дат.\";\"t°пр.\";\"t°1\";\"t°2\";\"t°3\";"
                   "\"t°4\";\"t°5\"");

} // namespace

// dir_ holds the workbooks and their CSV copies. files_ is keyed by case name, so paths go to the
// converter in name order.
class TestSpreadsheetExport : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString converted_;
    std::map<QString, QString> files_; // case -> .xlsx
    QString convertError_;
    qint64 bigWriteMs_ = 0;

    // Writes one workbook in Russian locale and checks that every model row was written. A failed
    // check returns before the path is recorded, so that case is left out of the conversion.
    void Write(const QString& name, const RecordsModel& m, SheetLayout layout, bool asText,
               int levels) {
        SheetExportOptions o;
        o.layout = layout;
        o.asText = asText;
        o.levels = levels;
        o.locale = QLocale(QLocale::Russian, QLocale::Russia);
        const QString path = dir_.filePath(name + QStringLiteral(".xlsx"));
        const ExportResult r = WriteXlsx(m, o, path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.rows, m.rowCount());
        files_[name] = path;
    }

    // The converter names each CSV after the workbook and its sheet, which gives
    // "<case>-Отчет.csv".
    QStringList Sheet(const QString& name) const {
        return LibreOfficeReader::Lines(
            QDir(converted_).filePath(name + QStringLiteral("-Отчет.csv")));
    }

private slots:
    // One model per content is written in both layouts. The big table is written only in the Excel
    // layout with 8 levels, and the timer measures that write alone, not the conversion.
    void initTestCase() {
        if (LibreOfficeReader::Program().isEmpty())
            QSKIP("LibreOffice (libreoffice-calc-nogui) is not installed");
        RecordsModel small;
        FillSmall(small, 1, QStringLiteral("."));
        RecordsModel comma;
        FillSmall(comma, 2, QStringLiteral(","));
        RecordsModel empty;
        empty.SetData({}, {});
        RecordsModel big;
        FillBig(big);
        // Gives four cases per layout, for example "calc-numbers" and "excel-2dec".
        for (const auto& [layout, tag] :
             {std::pair{SheetLayout::Calc, "calc"}, std::pair{SheetLayout::Excel, "excel"}}) {
            const QString t = QLatin1String(tag);
            Write(t + "-numbers", small, layout, false, 5);
            Write(t + "-text", small, layout, true, 5);
            Write(t + "-2dec", comma, layout, false, 2);
            Write(t + "-empty", empty, layout, false, 3);
        }
        QElapsedTimer timer;
        timer.start();
        Write(QStringLiteral("big"), big, SheetLayout::Excel, false, 8);
        bigWriteMs_ = timer.elapsed();

        converted_ = dir_.filePath(QStringLiteral("csv"));
        QDir().mkpath(converted_);
        QStringList paths;
        for (const auto& [name, path] : files_)
            paths << path;
        LibreOfficeReader reader;
        // All workbooks go through a single Convert call, so LibreOffice starts once for the whole
        // batch.
        QVERIFY2(reader.Convert(paths, converted_, &convertError_), qPrintable(convertError_));
    }

    // Each workbook has one sheet, named "Отчет".
    void oneSheetNamedOtchet() {
        const QStringList sheets = QDir(converted_).entryList({QStringLiteral("*.csv")});
        // The number of CSV files must equal the number of workbooks, and each must carry the
        // sheet name; a second sheet or a differently named sheet fails here.
        QCOMPARE(sheets.size(), static_cast<int>(files_.size()));
        for (const auto& [name, path] : files_)
            QVERIFY2(sheets.contains(name + QStringLiteral("-Отчет.csv")), qPrintable(name));
    }

    // Rounding is traced as follows: 21.8125 shows as 21.8 with one decimal and 21.81 with two,
    // and -5.26 shows as -5.3. A row whose last cell is empty ends in a bare ";".
    void readBack_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("lines");
        // Calc: every cell a text; the date in the short date and the long time, midnight
        // without the time; stored values in the text format, empty sensors empty.
        QTest::newRow("calc, numbers")
            << "calc-numbers"
            << QStringList{kTitles5,
                           "\"14.12.2026 13:05:07\";\"7\";\"4\";\"20.0\";\"21.8\";\"36.0\";"
                           "\"35.0\";\"10.0\";",
                           "\"15.12.2026\";\"9\";\"3\";;\"-5.3\";\"0.0\";\"50.0\";;"};
        // With the text option the view's texts with their markers: " !", " >", "X".
        QTest::newRow("calc, as text")
            << "calc-text"
            << QStringList{kTitles5,
                           "\"14.12.2026 13:05:07\";\"7\";\"4 !\";\"20.0\";\"21.8\";\"36.0 >\";"
                           "\"35.0\";\"10.0\";\"X\"",
                           "\"15.12.2026\";\"9\";\"3\";;\"-5.3\";\"0.0\";\"50.0 >\";;"};
        // The user's decimal separator and two decimals; only the two sensor columns shown.
        QTest::newRow("calc, two decimals, comma")
            << "calc-2dec"
            << QStringList{"\"Дата и время\";\"№подв.\";\"К-во дат.\";\"t°пр.\";\"t°1\";\"t°2\"",
                           "\"14.12.2026 13:05:07\";\"7\";\"4\";\"20,00\";\"21,81\";\"36,00\"",
                           "\"15.12.2026\";\"9\";\"3\";;\"-5,26\";\"0,00\""};
        // Excel: the date a real date, numbers as numbers in the display pattern.
        QTest::newRow("excel, numbers")
            << "excel-numbers"
            << QStringList{kTitles5, "14.12.2026 13:05;7;4;20.0;21.8;36.0;35.0;10.0;",
                           "15.12.2026 00:00;9;3;;-5.3;0.0;50.0;;"};
        // Here the date, the suspension number and no other column stay unquoted. From the sensor
        // count on, the cells are texts carrying the markers.
        QTest::newRow("excel, as text")
            << "excel-text"
            << QStringList{kTitles5,
                           "14.12.2026 13:05;7;\"4 !\";\"20.0\";\"21.8\";\"36.0 >\";\"35.0\";"
                           "\"10.0\";\"X\"",
                           "15.12.2026 00:00;9;\"3\";;\"-5.3\";\"0.0\";\"50.0 >\";;"};
        // This case uses the same comma model as calc-2dec, but the expected cells show a point.
        QTest::newRow("excel, two decimals")
            << "excel-2dec"
            << QStringList{"\"Дата и время\";\"№подв.\";\"К-во дат.\";\"t°пр.\";\"t°1\";\"t°2\"",
                           "14.12.2026 13:05;7;4;20.00;21.81;36.00",
                           "15.12.2026 00:00;9;3;;-5.26;0.00"};
        // No records: the title row alone.
        const QString titles3 =
            "\"Дата и время\";\"№подв.\";\"К-во дат.\";\"t°пр.\";\"t°1\";\"t°2\";\"t°3\"";
        // With three levels and no records, only t°1 to t°3 head the sheet.
        QTest::newRow("calc, no records") << "calc-empty" << QStringList{titles3};
        QTest::newRow("excel, no records") << "excel-empty" << QStringList{titles3};
    }
    // Lines are compared up to the shorter length first, so the first differing line is reported
    // before any difference in line count.
    void readBack() {
        QFETCH(QString, file);
        QFETCH(QStringList, lines);
        const QStringList got = Sheet(file);
        for (int i = 0; i < std::min(got.size(), lines.size()); ++i)
            QCOMPARE(got.at(i), lines.at(i));
        QCOMPARE(got.size(), lines.size());
    }

    // Every row of the largest table the store keeps, as LibreOffice reads it.
    void everyRowOfTheLargestTable() {
        const QStringList got = Sheet(QStringLiteral("big"));
        // One title row plus one row per record.
        QCOMPARE(got.size(), kBigRecords + 1);
        for (int i = 0; i < kBigRecords; ++i) {
            // The expected line is built from the same generators. For i = 105, the suspension is
            // 1 + 105 % 20 = 6 and the logger temperature is 15.0 + 5 / 10.0 = 15.5. A missing
            // level leaves nothing between two semicolons.
            QString want = BigStamp(i).toString(QStringLiteral("dd.MM.yyyy hh:mm")) +
                           QStringLiteral(";%1;8;").arg(1 + i % 20) +
                           QString::asprintf("%.1f", 15.0 + (i % 100) / 10.0);
            for (int l = 0; l < 8; ++l) {
                want += QLatin1Char(';');
                const double t = BigLevel(i, l);
                if (HasValue(t))
                    want += QString::asprintf("%.1f", t);
            }
            // Stops at the first mismatch with its sheet row number (title row is 0) instead of
            // comparing 20440 rows one by one.
            if (got.at(i + 1) != want)
                QFAIL(qPrintable(
                    QStringLiteral("row %1: %2, expected %3").arg(i + 1).arg(got.at(i + 1), want)));
        }
        // The write time is only reported; no limit is checked.
        qInfo("20440 records written in %lld ms", bigWriteMs_);
    }
};

QTEST_GUILESS_MAIN(TestSpreadsheetExport)
#include "tst_spreadsheetexport.moc"
