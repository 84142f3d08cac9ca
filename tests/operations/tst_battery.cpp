/*
 * Checks the battery figures and the texts shown to the user with Qt Test data rows: half-to-even
 * rounding, voltage to charge percent and bar width, result-code texts, window captions and the
 * actions planned on connecting. The last test polls parameters through a UsbLink over a simulated
 * logger. It covers both a traced exchange and the failure after the device is unplugged.
 */
#include "device/usblink.h"
#include "models/batterygauge.h"
#include "operations/battery.h"
#include "operations/connectplan.h"
#include "operations/parampoll.h"
#include "operations/statustext.h"
#include "simulator/loggermodel.h"
#include "simulator/simulatedbackend.h"

#include <QtTest>

using namespace rof2;

class TestBattery : public QObject {
    Q_OBJECT
private slots:
    void roundsHalfToEven_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("rounded");
        // Ties at .5 go to the even neighbour on both sides of zero, so 0.5 and -0.5 give 0, while
        // 1.5 and -1.5 give 2 and -2. 2.51, -10.2 and 99.6 show that non-ties go to the nearest
        // integer.
        QTest::newRow("0.5") << 0.5 << 0;
        QTest::newRow("1.5") << 1.5 << 2;
        QTest::newRow("2.5") << 2.5 << 2;
        QTest::newRow("2.51") << 2.51 << 3;
        QTest::newRow("-0.5") << -0.5 << 0;
        QTest::newRow("-1.5") << -1.5 << -2;
        QTest::newRow("-2.5") << -2.5 << -2;
        QTest::newRow("-10.2") << -10.2 << -10;
        QTest::newRow("99.6") << 99.6 << 100;
    }
    void roundsHalfToEven() {
        QFETCH(double, value);
        QFETCH(int, rounded);
        QCOMPARE(RoundHalfEven(value), rounded);
    }

    // The non-charging rows fit level = (U - 3.2) / 0.98, percent = RoundHalfEven(level * 100) and
    // width = round(level * 80) - 2. For example, 3.69 V gives 0.5, 50% and 38 pixels, and 3.10 V
    // gives about -0.102, -10% and -10 pixels.
    void figures_data() {
        QTest::addColumn<double>("U");
        QTest::addColumn<double>("C");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("hint");
        // The battery body is 80 pixels wide.
        QTest::newRow("full") << 4.18 << 0.0 << 100 << 78 << "Зарядка окончена.\rЗаряд 100%.";
        QTest::newRow("half") << 3.69 << 0.0 << 50 << 38 << "Зарядка окончена.\rЗаряд 50%.";
        QTest::newRow("charging, capped")
            << 4.30 << 12.0 << 100 << 78 << "Аккумулятор заряжается.\rЗаряд 100%.";
        QTest::newRow("charging, empty at 3.25 V")
            << 3.25 << 1.2 << 0 << -2 << "Аккумулятор заряжается.\rЗаряд 0%.";
        QTest::newRow("below empty")
            << 3.10 << 0.0 << -10 << -10 << "Зарядка окончена.\rЗаряд -10%.";
    }
    void figures() {
        QFETCH(double, U);
        QFETCH(double, C);
        QFETCH(int, percent);
        QFETCH(int, width);
        QFETCH(QString, hint);
        const BatteryState s = ComputeBattery(U, C);
        QCOMPARE(s.chargePercent, percent);
        QCOMPARE(ChargeBarWidth(s.level, 80), width);
        QCOMPARE(s.hint, hint);
        // The charging flag follows only whether the charge current is non-zero, whatever the
        // voltage.
        QCOMPARE(s.charging, C != 0);
        // The level is capped at 1.0, as 4.30 V while charging shows, but it has no lower bound,
        // so the bar width can go negative.
        QVERIFY(s.level <= 1.0);
    }

    void belowEmptyHasNoLowerLimit() {
        const BatteryState s = ComputeBattery(3.10, 0);
        QVERIFY(qAbs(s.level - (-0.1 / 0.98)) < 1e-9);
        QVERIFY(ChargeBarWidth(s.level, 80) < 0);
    }

    void resultTexts_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "OK";
        QTest::newRow("1") << 1 << "Ошибка: USB неактивен!";
        QTest::newRow("2") << 2 << "Ошибка: программный сбой!";
        QTest::newRow("3") << 3 << "Ошибка: нет ответа от РОФ-2!";
        QTest::newRow("4") << 4 << "Ошибка: невозможно передать данные!";
        // Codes outside 0..4 give an empty optional. These rows mark that with a null QString, so
        // isNull separates them from the real texts, including "OK".
        QTest::newRow("7 leaves the panel") << 7 << QString();
        QTest::newRow("8 leaves the panel") << 8 << QString();
        QTest::newRow("255 leaves the panel") << 255 << QString();
    }
    void resultTexts() {
        QFETCH(int, code);
        QFETCH(QString, text);
        const auto t = ResultText(static_cast<ResultCode>(code));
        QCOMPARE(t.has_value(), !text.isNull());
        if (t)
            QCOMPARE(*t, text);
    }

    void captions() {
        QCOMPARE(ConnectedCaption("ROF-2", "0000123"),
                 QString("Сервис для РОФ-2 - подключен ROF-2, с/н 0000123"));
        QCOMPARE(DisconnectedCaption(), QString("Сервис для РОФ-2 - нет подключения"));
    }

    // PlanOnConnect clears the flag it gets by reference, so only the first connection after a
    // clear skips synchronising and reading records. On later calls the third argument alone
    // switches synchronising off while records are still read.
    void justClearedSkipsTheAutomaticActionsOnce() {
        bool justCleared = true;
        ConnectPlan p = PlanOnConnect(true, justCleared, true, true);
        QVERIFY(!justCleared);
        QVERIFY(p.readTime); // showing the clock is not an automatic change
        QVERIFY(!p.synchronise);
        QVERIFY(!p.readRecords);
        p = PlanOnConnect(false, justCleared, true, true);
        QVERIFY(!p.readTime);
        QVERIFY(p.synchronise);
        QVERIFY(p.readRecords);
        p = PlanOnConnect(false, justCleared, false, true);
        QVERIFY(!p.synchronise);
        QVERIFY(p.readRecords);
    }

    void pollReadsTheSimulatedLogger() {
        sim::LoggerModel model;
        model.voltage = 3.69;
        model.chargeCurrent = 0;
        sim::SimulatedBackend backend;
        sim::SimulatedDeviceInfo info;
        info.model = &model;
        const int dev = backend.AddDevice(info);
        UsbLink link(&backend);
        link.UsbEnabled = true;
        LineListSink log;
        link.SetTrace(&log);
        link.UsbOpen();
        QVERIFY(link.Connected);

        // 3.69 V with no charge current gives 50%, as in the half row of figures_data.
        ParamPollResult r = PollParams(link);
        QCOMPARE(r.code, kRcOk);
        QVERIFY(r.battery);
        QCOMPARE(r.battery->chargePercent, 50);
        QVERIFY(log.lines.size() >= 3); // numbered line, Tx, RC

        backend.Unplug(dev);
        // Once the device is unplugged the poll returns a non-OK code and no battery state.
        r = PollParams(link);
        QVERIFY(r.code != kRcOk);
        QVERIFY(!r.battery);
    }
};

QTEST_GUILESS_MAIN(TestBattery)
#include "tst_battery.moc"
