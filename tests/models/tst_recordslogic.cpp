// The rules of the records view without widgets: display texts and markers,
// colour ranges, hints, the row test of the two filters and the date list.
#include "database/storedtime.h"
#include "models/recordset.h"
#include "models/recordsmodel.h"
#include "models/recordsview.h"

#include <QtTest>

using namespace rof2;

namespace {

// The day is stored as a Julian day number and seconds count from midnight, 08:00 by default.
// Every level starts as kNoValue and the given levels fill the array from the first in order.
RecordRow Row(QDate date, int podvN, int sensCnt, std::initializer_list<double> levels = {},
              double tDev = kNoValue, int seconds = 8 * 3600) {
    RecordRow r;
    r.day = static_cast<int32_t>(date.toJulianDay());
    r.seconds = seconds;
    r.podvN = static_cast<int16_t>(podvN);
    r.sensCnt = static_cast<int16_t>(sensCnt);
    r.tDev = tDev;
    r.t.fill(kNoValue);
    int i = 0;
    for (double v : levels)
        r.t[static_cast<size_t>(i++)] = v;
    return r;
}

// Short alias for the missing-value marker in the tables below.
const double N = kNoValue;

} // namespace

class TstRecordsLogic : public QObject {
    Q_OBJECT
private slots:
    void levelTexts_data();
    void levelTexts();
    void sensCntText_data();
    void sensCntText();
    void colourRow_data();
    void colourRow();
    void temperatureFormat();
    void hints_data();
    void hints();
    void columnHints();
    void filter_data();
    void filter();
    void filterAgreesWithRowTest();
    void dateList();
    void maxSensCntOfShown();
    void storedDateTime();
    void rowOfKey_data();
    void rowOfKey();
};

void TstRecordsLogic::levelTexts_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("registered");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("setpoint");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("text");
    // Columns in order: value, level number, registered sensor count, decimals, setpoint and
    // decimal point. " >" is added only when the value is strictly above the setpoint: 35.0 has no
    // marker, but 35.01 is marked even when one decimal shows it as 35.0.
    QTest::newRow("value") << 25.46 << 1 << 5 << 1 << 35 << "."
                           << "25.5";
    QTest::newRow("decimals 0") << 25.46 << 1 << 5 << 0 << 35 << "."
                                << "25";
    QTest::newRow("decimals 2") << 25.46 << 1 << 5 << 2 << 35 << "."
                                << "25.46";
    QTest::newRow("locale comma") << 25.46 << 1 << 5 << 2 << 35 << ","
                                  << "25,46";
    QTest::newRow("exactly at setpoint") << 35.0 << 1 << 5 << 1 << 35 << "."
                                         << "35.0";
    QTest::newRow("0.01 above setpoint") << 35.01 << 1 << 5 << 1 << 35 << "."
                                         << "35.0 >";
    QTest::newRow("above, 2 decimals") << 35.01 << 1 << 5 << 2 << 35 << "."
                                       << "35.01 >";
    QTest::newRow("setpoint 0, zero") << 0.0 << 1 << 5 << 1 << 0 << "."
                                      << "0.0";
    QTest::newRow("negative") << -0.01 << 1 << 5 << 2 << 35 << "."
                              << "-0.01";
    // A missing value shows "X" only when its level is within the registered count; above that
    // count, or when nothing is registered, it is empty, while a present value shows even at level
    // 6 of 5.
    QTest::newRow("missing within count") << N << 5 << 5 << 1 << 35 << "."
                                          << "X";
    QTest::newRow("empty above count") << N << 6 << 5 << 1 << 35 << "."
                                       << "";
    QTest::newRow("unregistered empty") << N << 1 << 0 << 1 << 35 << "."
                                        << "";
    QTest::newRow("level 6 of 5 with value") << 12.0 << 6 << 5 << 1 << 35 << "."
                                             << "12.0";
}

void TstRecordsLogic::levelTexts() {
    QFETCH(double, value);
    QFETCH(int, level);
    QFETCH(int, registered);
    QFETCH(int, decimals);
    QFETCH(int, setpoint);
    QFETCH(QString, point);
    QFETCH(QString, text);
    QCOMPARE(LevelText(value, level, registered, ViewFormat{decimals, setpoint, point}), text);
}

void TstRecordsLogic::sensCntText_data() {
    QTest::addColumn<int>("sensCnt");
    QTest::addColumn<int>("registered");
    QTest::addColumn<QString>("text");
    // " !" marks fewer sensors found than registered, including none; more than registered, or no
    // registration at all, is shown plainly.
    QTest::newRow("4 found of 5") << 4 << 5 << "4 !";
    QTest::newRow("5 of 5") << 5 << 5 << "5";
    QTest::newRow("6 found of 5") << 6 << 5 << "6";
    QTest::newRow("unregistered") << 2 << 0 << "2";
    QTest::newRow("none found") << 0 << 3 << "0 !";
}

void TstRecordsLogic::sensCntText() {
    QFETCH(int, sensCnt);
    QFETCH(int, registered);
    QFETCH(QString, text);
    QCOMPARE(SensCntText(sensCnt, registered), text);
}

void TstRecordsLogic::colourRow_data() {
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("row");
    // Bands go by the raw value, not the displayed text: 50 and above is 1, [40, 50) is 2, [30,
    // 40) is 3, 20 is 4, 10 is 5, [0, 10) is 6 and negatives are 7. So 49.96, which shows as 50.0,
    // is still in 2, and -0.0 counts as zero.
    QTest::newRow("50.0") << 50.0 << 1;
    QTest::newRow("120") << 120.0 << 1;
    QTest::newRow("49.99") << 49.99 << 2;
    QTest::newRow("49.96 shows as 50.0") << 49.96 << 2;
    QTest::newRow("40") << 40.0 << 2;
    QTest::newRow("39.99") << 39.99 << 3;
    QTest::newRow("30") << 30.0 << 3;
    QTest::newRow("20") << 20.0 << 4;
    QTest::newRow("10") << 10.0 << 5;
    QTest::newRow("9.99") << 9.99 << 6;
    QTest::newRow("0.0") << 0.0 << 6;
    QTest::newRow("-0.0") << -0.0 << 6;
    QTest::newRow("-0.01") << -0.01 << 7;
    QTest::newRow("-40") << -40.0 << 7;
}

void TstRecordsLogic::colourRow() {
    QFETCH(double, t);
    QFETCH(int, row);
    QCOMPARE(ColourRow(t), row);
}

void TstRecordsLogic::temperatureFormat() {
    QCOMPARE(TemperatureFormat(0), QStringLiteral("%.0f"));
    QCOMPARE(TemperatureFormat(1), QStringLiteral("%.1f"));
    QCOMPARE(TemperatureFormat(2), QStringLiteral("%.2f"));
    // A missing logger temperature gives an empty text; a present one uses the decimals and the
    // point from the view format.
    QCOMPARE(TDevText(N, ViewFormat{}), QString());
    QCOMPARE(TDevText(20.04, ViewFormat{2, 35, QStringLiteral(",")}), QStringLiteral("20,04"));
}

void TstRecordsLogic::hints_data() {
    QTest::addColumn<int>("podvN");
    QTest::addColumn<int>("column");
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("tDev");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("hint");
    // Column 7 is level 3, since levels start at column 5. The number is zero-padded to three
    // digits, lines are joined with '\r' and the comment comes last; the difference is level minus
    // tDev with one decimal whatever the setting, so 25.46 - 20.04 gives 5.4.
    QTest::newRow("three lines") << 7 << 7 << 25.5 << 20.0 << "Склад 2"
                                 << "."
                                 << "Подв. № 007,  t ур.3 25.5°C\rразница с tпр. 5.5°C\rСклад 2";
    QTest::newRow("locale comma") << 7 << 7 << 25.5 << 20.0 << ""
                                  << ","
                                  << "Подв. № 007,  t ур.3 25,5°C\rразница с tпр. 5,5°C";
    QTest::newRow("one decimal whatever the setting")
        << 12 << 5 << 25.46 << 20.04 << ""
        << "."
        << "Подв. № 012,  t ур.1 25.5°C\rразница с tпр. 5.4°C";
    QTest::newRow("no logger temperature") << 7 << 5 << 25.5 << N << ""
                                           << "."
                                           << "Подв. № 007,  t ур.1 25.5°C";
    QTest::newRow("missing sensor") << 7 << 9 << N << 20.0 << "Ряд 1"
                                    << "."
                                    << "Подв. № 007, датчик отсутствует\rРяд 1";
    QTest::newRow("frozen column") << 123 << 2 << N << 20.0 << ""
                                   << "."
                                   << "Подв. № 123";
    // The comment is copied as written, so printf directives in it pass through untouched.
    QTest::newRow("directives in the comment")
        << 7 << 5 << 25.5 << 20.0 << "%d %s %.1f %% %n"
        << "."
        << "Подв. № 007,  t ур.1 25.5°C\rразница с tпр. 5.5°C\r%d %s %.1f %% %n";
    QTest::newRow("unregistered: no comment line")
        << 256 << 5 << -3.0 << 20.0 << ""
        << "."
        << "Подв. № 256,  t ур.1 -3.0°C\rразница с tпр. -23.0°C";
}

void TstRecordsLogic::hints() {
    QFETCH(int, podvN);
    QFETCH(int, column);
    QFETCH(double, level);
    QFETCH(double, tDev);
    QFETCH(QString, comment);
    QFETCH(QString, point);
    QFETCH(QString, hint);
    QCOMPARE(RecordHint(podvN, column, level, tDev, comment, point), hint);
}

void TstRecordsLogic::columnHints() {
    QCOMPARE(ColumnHint(1), QStringLiteral("Дата и время измерения"));
    QCOMPARE(ColumnHint(2), QStringLiteral("Заводской номер подвески"));
    QCOMPARE(ColumnHint(3), QStringLiteral("Количество обнаруженных датчиков"));
    QCOMPARE(ColumnHint(4), QStringLiteral("Температура прибора"));
    QCOMPARE(ColumnHint(5), QStringLiteral("Температура на уровне 1"));
    QCOMPARE(ColumnHint(28), QStringLiteral("Температура на уровне 24"));
    // Columns 1 to 4 are fixed, column c from 5 to 28 is level c - 4, and anything outside 1..28
    // gets the table's own title.
    QCOMPARE(ColumnHint(0), QStringLiteral("Таблица замеров температуры"));
    QCOMPARE(ColumnHint(29), QStringLiteral("Таблица замеров температуры"));
    QCOMPARE(ColumnHint(-1), QStringLiteral("Таблица замеров температуры"));
}

namespace {
const QDate kDay1(2024, 5, 1), kDay2(2024, 5, 2), kDay3(2024, 5, 3);

// Five rows over three days and suspensions 1, 2 and 12; the trailing comments give each row's
// index, which the expected lists refer to.
RecordSet FilterRows() {
    RecordSet s;
    s.Append(Row(kDay1, 1, 3));  // 0
    s.Append(Row(kDay1, 2, 3));  // 1
    s.Append(Row(kDay2, 1, 3));  // 2
    s.Append(Row(kDay2, 12, 3)); // 3
    s.Append(Row(kDay3, 2, 3));  // 4
    return s;
}
} // namespace

void TstRecordsLogic::filter_data() {
    QTest::addColumn<int>("date");
    QTest::addColumn<QString>("dateText");
    QTest::addColumn<int>("podv");
    QTest::addColumn<int>("remembered");
    QTest::addColumn<QString>("suspensionText");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QList<int>>("shown");
    // date: 0 off, 1 today, 2 the day given by dateText. podv: 0 off, 1 the remembered number, 2
    // the number given by suspensionText. Texts must match exactly, so "1.05.2024" and "012"
    // select nothing, and an empty chosen number shows no rows.
    QTest::newRow("both off") << 0 << "" << 0 << 0 << "" << kDay2 << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("today") << 1 << "" << 0 << 0 << "" << kDay2 << QList<int>{2, 3};
    QTest::newRow("today, no records")
        << 1 << "" << 0 << 0 << "" << QDate(2024, 6, 1) << QList<int>{};
    QTest::newRow("chosen date") << 2 << "01.05.2024" << 0 << 0 << "" << kDay3 << QList<int>{0, 1};
    QTest::newRow("date text not as listed")
        << 2 << "1.05.2024" << 0 << 0 << "" << kDay3 << QList<int>{};
    QTest::newRow("current number") << 0 << "" << 1 << 2 << "" << kDay3 << QList<int>{1, 4};
    QTest::newRow("chosen number") << 0 << "" << 2 << 0 << "12" << kDay3 << QList<int>{3};
    QTest::newRow("number with leading zero")
        << 0 << "" << 2 << 0 << "012" << kDay3 << QList<int>{};
    QTest::newRow("no number chosen") << 0 << "" << 2 << 0 << "" << kDay3 << QList<int>{};
    QTest::newRow("date and number")
        << 2 << "02.05.2024" << 2 << 0 << "1" << kDay3 << QList<int>{2};
    QTest::newRow("today and current number") << 1 << "" << 1 << 2 << "" << kDay1 << QList<int>{1};
    QTest::newRow("remembered number ignores list")
        << 0 << "" << 1 << 1 << "12" << kDay1 << QList<int>{0, 2};
}

void TstRecordsLogic::filter() {
    QFETCH(int, date);
    QFETCH(QString, dateText);
    QFETCH(int, podv);
    QFETCH(int, remembered);
    QFETCH(QString, suspensionText);
    QFETCH(QDate, today);
    QFETCH(QList<int>, shown);
    RecordFilter f;
    f.date = date;
    f.dateText = dateText;
    f.suspension = podv;
    f.rememberedSuspension = remembered;
    f.suspensionText = suspensionText;
    // Filter returns the indices of the shown rows in ascending order.
    const std::vector<int> got = FilterRows().Filter(f, today);
    QCOMPARE(QList<int>(got.begin(), got.end()), shown);
}

// The fast pass and the row test as written must never disagree.
void TstRecordsLogic::filterAgreesWithRowTest() {
    const RecordSet s = FilterRows();
    const QStringList dates = {"", "01.05.2024", "02.05.2024", "03.05.2024", "x"};
    const QStringList numbers = {"", "1", "2", "12", "01", " 1", "999"};
    // 3 × 3 modes, 5 date texts, 7 number texts, 3 remembered numbers and 3 days give 2835
    // filters, each checked row by row against Passes.
    for (int d = 0; d <= 2; ++d)
        for (int p = 0; p <= 2; ++p)
            for (const QString& dt : dates)
                for (const QString& pt : numbers)
                    for (int rem : {0, 1, 12})
                        for (QDate today : {kDay1, kDay2, QDate(2030, 1, 1)}) {
                            // Aggregate order: date mode, date text, number mode, remembered
                            // number, number text.
                            RecordFilter f{d, dt, p, rem, pt};
                            const std::vector<int> fast = s.Filter(f, today);
                            std::vector<int> slow;
                            for (int i = 0; i < s.Size(); ++i)
                                if (RecordSet::Passes(s.Row(i), f, today))
                                    slow.push_back(i);
                            QVERIFY2(fast == slow, qPrintable(QStringLiteral("%1 %2 %3 %4 %5")
                                                                  .arg(d)
                                                                  .arg(dt)
                                                                  .arg(p)
                                                                  .arg(pt)
                                                                  .arg(rem)));
                        }
}

void TstRecordsLogic::dateList() {
    RecordSet s = FilterRows();
    s.Append(Row(QDate(2025, 1, 9), 1, 3));
    // Distinct days, oldest first, as dd.MM.yyyy; an empty set gives an empty list, and parsing
    // back accepts only that exact form.
    QCOMPARE(s.DateList(), QStringList({"01.05.2024", "02.05.2024", "03.05.2024", "09.01.2025"}));
    QCOMPARE(RecordSet().DateList(), QStringList());
    QCOMPARE(DateFromListText(QStringLiteral("09.01.2025")), QDate(2025, 1, 9));
    QVERIFY(!DateFromListText(QStringLiteral("9.1.2025")).isValid());
    // Seconds are dropped, not rounded: 07:05:59 shows as 07:05.
    QCOMPARE(DateTimeText(QDate(2025, 1, 9), 7 * 3600 + 5 * 60 + 59),
             QStringLiteral("09.01.2025 07:05"));
}

void TstRecordsLogic::maxSensCntOfShown() {
    RecordSet s;
    s.Append(Row(kDay1, 1, 3));
    s.Append(Row(kDay1, 200, 3)); // not registered
    s.Append(Row(kDay1, 2, 3));
    SuspensionIndex suspensions;
    suspensions.Set(1, 5, {});
    suspensions.Set(2, 9, {});
    suspensions.Set(3, 20, {}); // registered, no records
    // MaxSensCnt spans every registered suspension, including number 3, which has no rows.
    QCOMPARE(suspensions.MaxSensCnt(), 20);
    // Rows 0..2 are suspensions 1, 200 and 2; 200 is not registered and is skipped, so the maximum
    // of 5 and 9 is 9.
    QCOMPARE(RecordSet::MaxSensCntOfShown(s, {0, 1, 2}, suspensions), 9);
    QCOMPARE(RecordSet::MaxSensCntOfShown(s, {0, 1}, suspensions), 5);
    QCOMPARE(RecordSet::MaxSensCntOfShown(s, {1}, suspensions), 0); // only unregistered rows
    QCOMPARE(suspensions.Numbers(), (std::vector<int>{1, 2, 3}));
}

void TstRecordsLogic::storedDateTime() {
    const std::optional<DeviceDateTime> t =
        ParseStoredDateTime(QStringLiteral("2024-05-01 23:59:58.000"));
    QVERIFY(t);
    QCOMPARE(QDate(t->year, t->month, t->day), kDay1);
    QCOMPARE(t->hour * 3600 + t->minute * 60 + t->second, 23 * 3600 + 59 * 60 + 58);
    // Out-of-range fields fail: 30 February and hour 24 give no time.
    QVERIFY(!ParseStoredDateTime(QStringLiteral("2024-02-30 10:00:00.000")));
    QVERIFY(!ParseStoredDateTime(QStringLiteral("2024-05-01 24:00:00.000")));
    QVERIFY(!ParseStoredDateTime(QStringLiteral("2024-05-01")));
    // The exact form only: a missing millisecond part or another separator is no time.
    QVERIFY(!ParseStoredDateTime(QStringLiteral("2024-05-01 10:00:00")));
    QVERIFY(!ParseStoredDateTime(QStringLiteral("2024-05-01T10:00:00.000")));
    QVERIFY(!ParseStoredDateTime(QStringLiteral("2024/05/01 10:00:00.000")));
}

void TstRecordsLogic::rowOfKey_data() {
    QTest::addColumn<int>("seconds"); // of the key, on the first day
    QTest::addColumn<int>("recN");
    QTest::addColumn<int>("row");
    // Rows: 8:00 (RecN 1), 8:02 (2), 8:02 (3), 8:06 (4).
    QTest::newRow("the record itself") << 8 * 3600 + 120 << 3 << 2;
    // An exact key wins; otherwise the nearest time does. A tie goes to the later row, which is
    // why a key at 8:02 with an unknown RecN lands on row 2, the second of the two 8:02 rows, and
    // 8:04, 120 s from both 8:02 and 8:06, lands on row 3.
    QTest::newRow("same time, other RecN: nearest in time") << 8 * 3600 + 120 << 9 << 2;
    QTest::newRow("between, nearer the earlier") << 8 * 3600 + 180 << 7 << 2;
    QTest::newRow("between, nearer the later") << 8 * 3600 + 290 << 7 << 3;
    QTest::newRow("exactly between: the later") << 8 * 3600 + 240 << 7 << 3;
    QTest::newRow("before all") << 3600 << 1 << 0;
    QTest::newRow("after all") << 20 * 3600 << 1 << 3;
}

// The records view finds a record again by its key after a re-read; a record that
// is gone gives the row nearest in time.
void TstRecordsLogic::rowOfKey() {
    QFETCH(int, seconds);
    QFETCH(int, recN);
    QFETCH(int, row);
    RecordSet s;
    const int times[] = {0, 120, 120, 360};
    for (int i = 0; i < 4; ++i) {
        RecordRow r = Row(kDay1, 1, 1, {}, kNoValue, 8 * 3600 + times[i]);
        r.recN = i + 1;
        s.Append(r);
    }
    RecordsModel m;
    // With nothing shown, any key gives -1.
    QCOMPARE(m.RowOf({}), -1); // nothing shown
    m.SetData(std::move(s), SuspensionIndex());
    // The default filter shows all four rows, so row numbers equal insertion order.
    m.ApplyFilter(RecordFilter(), kDay1);
    const RecordsModel::Key key{static_cast<int32_t>(kDay1.toJulianDay()), seconds, recN};
    QCOMPARE(m.RowOf(key), row);
}

QTEST_GUILESS_MAIN(TstRecordsLogic)
#include "tst_recordslogic.moc"
