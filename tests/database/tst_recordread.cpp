// Reading the records table fast and holding it small: the byte reader of the
// stored date-time against the text reader, the reader through the connection's
// own handle against what QtSql makes of the same stored values, and the packed
// form of the temperatures.
#include "database/recordrow.h"
#include "database/rof2store.h"
#include "database/storedtime.h"
#include "device/recordblock.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace rof2;

namespace {

// Equal as stored: the same bits, so that -0.0 and 0.0 differ; any NaN is "empty".
bool Same(double a, double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

QString Show(const std::optional<DeviceDateTime>& t) {
    if (!t)
        return QStringLiteral("-");
    return QString::asprintf("%d-%d-%d %d:%d:%d.%d", t->year, t->month, t->day, t->hour, t->minute,
                             t->second, t->msec);
}

} // namespace

class TestRecordRead : public QObject {
    Q_OBJECT
private slots:
    void storedTimeFromBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("a record") << "2024-03-10 08:15:00.000" << true;
        QTest::newRow("milliseconds") << "2026-12-15 13:08:02.517" << true;
        QTest::newRow("leap day") << "2024-02-29 23:59:59.999" << true;
        QTest::newRow("no leap day") << "2023-02-29 00:00:00.000" << false;
        QTest::newRow("first day") << "0001-01-01 00:00:00.000" << true;
        QTest::newRow("year 0") << "0000-01-01 00:00:00.000" << false;
        QTest::newRow("last day") << "9999-12-31 23:59:59.999" << true;
        QTest::newRow("month 13") << "2024-13-01 00:00:00.000" << false;
        QTest::newRow("month 0") << "2024-00-10 00:00:00.000" << false;
        QTest::newRow("hour 24") << "2024-03-10 24:00:00.000" << false;
        QTest::newRow("minute 60") << "2024-03-10 08:60:00.000" << false;
        QTest::newRow("second 60") << "2024-03-10 08:15:60.000" << false;
        QTest::newRow("short month") << "2024-3-10 08:15:00.0000" << false;
        QTest::newRow("T separator") << "2024-03-10T08:15:00.000" << false;
        QTest::newRow("comma") << "2024-03-10 08:15:00,000" << false;
        QTest::newRow("no milliseconds") << "2024-03-10 08:15:00" << false;
        QTest::newRow("leading space") << " 2024-03-10 08:15:00.000" << false;
        QTest::newRow("trailing space") << "2024-03-10 08:15:00.000 " << false;
        QTest::newRow("sign") << "+024-03-10 08:15:00.000" << false;
        QTest::newRow("letter") << "2024-03-10 08:15:0a.000" << false;
        QTest::newRow("empty") << "" << false;
        // Digits of other scripts are digits to Unicode, not to the stored form; in
        // UTF-8 they take more bytes than in UTF-16.
        QTest::newRow("fullwidth digit") << QString::fromUtf8("２024-03-10 08:15:00.000") << false;
        QTest::newRow("arabic-indic digit")
            << QString::fromUtf8("2024-03-10 08:15:00.00٠") << false;
        QTest::newRow("cyrillic in 23 bytes")
            << QString::fromUtf8("2024-03-10 08:15:00.Ж0") << false;
    }
    void storedTimeFromBytes() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<DeviceDateTime> fromText = ParseStoredDateTime(text);
        const QByteArray utf8 = text.toUtf8();
        const std::optional<DeviceDateTime> fromBytes =
            ParseStoredDateTime(utf8.constData(), utf8.size());
        QCOMPARE(fromText.has_value(), valid);
        QCOMPARE(Show(fromBytes), Show(fromText));
    }

    // Every word the logger can send packs and unpacks to the very value it decodes to.
    void everyLoggerWordPacksExactly() {
        for (uint32_t w = 0; w <= 0xFFFF; ++w) {
            const std::optional<double> t = DecodeTemperature(static_cast<uint16_t>(w));
            const double value = t.value_or(kNoValue);
            int16_t packed = 0;
            QVERIFY2(PackedRecord::Pack(value, packed), qPrintable(QString::number(w, 16)));
            QVERIFY2(Same(PackedRecord::Unpack(packed), value), qPrintable(QString::number(w, 16)));
        }
    }

    // Values that are no count of 1/256 °C do not pack; the rows keep them exactly.
    void valuesThatDoNotPack_data() {
        QTest::addColumn<double>("value");
        QTest::newRow("a tenth") << 20.1;
        QTest::newRow("minus zero") << -0.0;
        QTest::newRow("above the range") << 128.0;
        QTest::newRow("below the range") << -128.0;
        QTest::newRow("huge") << 1e300;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
        QTest::newRow("a hundredth above 35") << 35.01;
    }
    void valuesThatDoNotPack() {
        QFETCH(double, value);
        int16_t packed = 0;
        QVERIFY(!PackedRecord::Pack(value, packed));
        RecordRow r;
        r.day = 2460000;
        r.t.fill(kNoValue);
        r.t[5] = value;
        r.tDev = 21.5;
        PackedRecords rows;
        rows.Append(r);
        QVERIFY(Same(rows.Row(0).t[5], value));
        QVERIFY(Same(rows.Temperature(0, 6), value));
        QCOMPARE(rows.Row(0).tDev, 21.5);
        // A row that packs beside it, and the same row again after a merge that trims.
        RecordRow next = r;
        next.recN = 1;
        next.t[5] = 22.25;
        rows.Merge({next}, 0);
        QVERIFY(Same(rows.Row(0).t[5], value));
        QCOMPARE(rows.Row(1).t[5], 22.25);
        rows.Merge({}, 1);
        QCOMPARE(rows.Size(), size_t(1));
        QCOMPARE(rows.Row(0).t[5], 22.25);
    }

    // The reader through the connection's handle gives what QtSql gives for every
    // stored form of a temperature, also those that only something else writes.
    void nativeReadAsQtSql_data() {
        QTest::addColumn<QString>("literal");
        QTest::newRow("logger value") << "21.5";
        QTest::newRow("1/256") << "0.00390625";
        QTest::newRow("lowest") << "-127.99609375";
        QTest::newRow("a tenth") << "20.1";
        QTest::newRow("minus zero") << "-0.0";
        QTest::newRow("128") << "128.0";
        QTest::newRow("huge") << "1e300";
        QTest::newRow("integer") << "7";
        QTest::newRow("big integer") << "40000";
        QTest::newRow("null") << "NULL";
        QTest::newRow("text") << "'abc'";
        QTest::newRow("numeric prefix") << "'1.5abc'";
        QTest::newRow("blob") << "x'3132'";
    }
    void nativeReadAsQtSql() {
        QFETCH(QString, literal);
        QTemporaryDir dir;
        Rof2Store store;
        QVERIFY2(store.Open(dir.path()), qPrintable(store.ErrorText()));
        QSqlQuery q(store.Database());
        // The literal in the logger's and a level's column; a row that packs after it, and
        // one whose date passes the table's shape check but names no real day.
        const QString insert = QStringLiteral(
            "INSERT INTO ROF2 (DateTime, RecN, PodvN, SensCnt, TDev, T01, T07) VALUES ");
        QVERIFY2(q.exec(insert + QStringLiteral("('2024-03-10 08:15:00.000', 5, 3, 7, %1, 1.5, %1),"
                                                "('2024-03-10 08:25:00.000', 6, 3, 7, 2.25, 1.5, "
                                                "NULL),"
                                                "('2023-02-29 08:25:00.000', 7, 3, 7, 1, 1, 1)")
                                     .arg(literal)),
                 qPrintable(q.lastError().text()));

        std::vector<RecordRow> rows;
        QVERIFY2(store.ReadRecords(rows), qPrintable(store.ErrorText()));
        QVERIFY(q.exec(QStringLiteral("SELECT RecN, TDev, T01, T07, T08 FROM ROF2 WHERE "
                                      "RecN IN (5, 6) ORDER BY DateTime, RecN")));
        size_t i = 0;
        for (; q.next(); ++i) {
            QVERIFY(i < rows.size());
            const RecordRow& r = rows[i];
            QCOMPARE(r.recN, q.value(0).toInt());
            QCOMPARE(r.podvN, int16_t(3));
            QCOMPARE(r.sensCnt, int16_t(7));
            QCOMPARE(r.Date(), QDate(2024, 3, 10));
            const auto qt = [&q](int c) {
                return q.value(c).isNull() ? kNoValue : q.value(c).toDouble();
            };
            QVERIFY2(Same(r.tDev, qt(1)), qPrintable(QString::number(r.tDev)));
            QVERIFY(Same(r.t[0], qt(2)));
            QVERIFY2(Same(r.t[6], qt(3)), qPrintable(QString::number(r.t[6])));
            QVERIFY(Same(r.t[7], qt(4)));
        }
        QCOMPARE(i, size_t(2));
        QCOMPARE(rows.size(), size_t(2)); // the 29th of February 2023 is left out
    }

    // The days, read one look-up per day, are those of every row.
    void recordDatesAsEveryRow() {
        QTemporaryDir dir;
        Rof2Store store;
        QVERIFY2(store.Open(dir.path()), qPrintable(store.ErrorText()));
        QSqlQuery q(store.Database());
        const QStringList times = {
            "2023-02-28 23:59:59.000", "2023-02-29 10:00:00.000", // no such day
            "2023-03-01 00:00:00.000", "2023-03-01 00:00:00.000", "2023-03-01 23:59:59.999",
            "2024-03-10 08:15:00.000", "2024-03-11 00:00:00.000", "2024-03-11 12:00:00.000",
            "2099-12-31 23:59:59.000"};
        int recN = 0;
        for (const QString& t : times)
            QVERIFY2(q.exec(QStringLiteral("INSERT INTO ROF2 (DateTime, RecN, PodvN, SensCnt) "
                                           "VALUES ('%1', %2, 1, 0)")
                                .arg(t)
                                .arg(++recN)),
                     qPrintable(q.lastError().text()));
        std::vector<QDate> dates;
        QVERIFY2(store.ReadRecordDates(dates), qPrintable(store.ErrorText()));
        std::vector<QDate> want;
        QVERIFY(
            q.exec(QStringLiteral("SELECT DISTINCT substr(DateTime, 1, 10) FROM ROF2 ORDER BY 1")));
        while (q.next())
            if (const QDate d =
                    QDate::fromString(q.value(0).toString(), QStringLiteral("yyyy-MM-dd"));
                d.isValid())
                want.push_back(d);
        QCOMPARE(dates, want);
        QCOMPARE(dates.size(), size_t(5));
    }
};

QTEST_GUILESS_MAIN(TestRecordRead)
#include "tst_recordread.moc"
