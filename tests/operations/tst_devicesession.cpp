// The device session's rules between operations, against the simulated
// logger: the poll is off during an operation, device events and a close
// request wait for its end, and nested operations end only once.
#include "device/rof2lib.h"
#include "operations/devicesession.h"
#include "simulator/loggermodel.h"
#include "simulator/simulatedbackend.h"

#include <QSignalSpy>
#include <QTest>

using namespace rof2;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(13, 5, 7, 123));

struct Fixture {
    sim::LoggerModel model{[] { return kNow; }};
    sim::SimulatedBackend backend;
    int device = -1;
    DeviceSession session{&backend, [] { return kNow; }};
    int connects = 0;
    int disconnects = 0;

    Fixture() {
        sim::SimulatedDeviceInfo info;
        info.model = &model;
        device = backend.AddDevice(info);
        UsbLink& link = session.Link();
        link.UsbEnabled = true;
        link.OnConnect = [this] { ++connects; };
        link.OnDisconnect = [this] { ++disconnects; };
        link.UsbOpen();
        if (!link.Connected)
            qFatal("simulated logger not connected");
    }
};

} // namespace

class TestDeviceSession : public QObject {
    Q_OBJECT
private slots:
    void pollStoppedDuringAnExchangeAndRestartedAfter_data() {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("pollAfter");
        QTest::newRow("restarted while connected") << true << true << true;
        QTest::newRow("not restarted once disconnected") << true << false << false;
        QTest::newRow("left off on purpose") << false << true << false;
    }
    void pollStoppedDuringAnExchangeAndRestartedAfter() {
        QFETCH(bool, restart);
        QFETCH(bool, connected);
        QFETCH(bool, pollAfter);
        Fixture f;
        QCOMPARE(f.session.Poll().interval(), 2000);
        f.session.Poll().start();
        QSignalSpy wait(&f.session, &DeviceSession::waitChanged);
        {
            const DeviceSession::Operation op(f.session, {true, restart, true});
            QVERIFY(f.session.Busy());
            QVERIFY(!f.session.Poll().isActive());
            QCOMPARE(ReadParams(f.session.Link()).code, kRcOk);
            QVERIFY(!f.session.Poll().isActive()); // the exchange did not restart it
            if (!connected) {
                f.backend.Unplug(f.device);
                f.session.Link().Connected = false; // as the link's own check leaves it
            }
        }
        QVERIFY(!f.session.Busy());
        QCOMPARE(f.session.Poll().isActive(), pollAfter);
        QCOMPARE(wait.count(), 2);
        QCOMPARE(wait.at(0).at(0).toBool(), true);
        QCOMPARE(wait.at(1).at(0).toBool(), false);
    }

    void waitEndsEarlyOnlyOnce() {
        Fixture f;
        QSignalSpy wait(&f.session, &DeviceSession::waitChanged);
        {
            DeviceSession::Operation op(f.session);
            op.EndWait(); // a box follows: no wait cursor over it
            QCOMPARE(wait.count(), 2);
            QVERIFY(f.session.Busy());
        }
        QCOMPARE(wait.count(), 2);
        { const DeviceSession::Operation quiet(f.session, {true, true, false}); }
        QCOMPARE(wait.count(), 2);
    }

    // A removal reported during an import is handled after it, once.
    void deferredHotPlugEventHandledAfterTheOperation() {
        Fixture f;
        QSignalSpy handled(&f.session, &DeviceSession::usbEventHandled);
        {
            const DeviceSession::Operation outer(f.session);
            f.backend.Unplug(f.device);
            f.session.HandleUsbEvent(kEventRemoveComplete);
            { const DeviceSession::Operation inner(f.session, {false, false, false}); }
            QCoreApplication::processEvents(); // the inner end does not run it
            QVERIFY(f.session.Link().Connected);
            QCOMPARE(handled.count(), 0);
            QCOMPARE(f.disconnects, 0);
        }
        QVERIFY(f.session.Link().Connected); // queued: after the handlers on the stack
        QTRY_COMPARE(handled.count(), 1);
        QCOMPARE(handled.at(0).at(0).toUInt(), kEventRemoveComplete);
        QVERIFY(!f.session.Link().Connected);
        QCOMPARE(f.disconnects, 1);

        // Without an operation the event is handled at once.
        f.backend.Replug(f.device);
        f.session.HandleUsbEvent(kEventArrival);
        QCOMPARE(handled.count(), 2);
        QVERIFY(f.session.Link().Connected);
        QCOMPARE(f.connects, 2);
    }

    // A close request during an import closes once the import has ended (and
    // committed); without one nothing is announced.
    void closeRequestDuringAnOperationClosesAfterIt() {
        Fixture f;
        QSignalSpy due(&f.session, &DeviceSession::closeDue);
        {
            const DeviceSession::Operation op(f.session);
            f.session.SetClosePending(true);
            QCOMPARE(ReadMemory(f.session.Link(), kFirstBlockAddress, kBlockSize).code, kRcOk);
            QCoreApplication::processEvents();
            QCOMPARE(due.count(), 0);
        }
        QVERIFY(!f.session.ClosePending());
        QTRY_COMPARE(due.count(), 1);
        { const DeviceSession::Operation op(f.session); }
        QCoreApplication::processEvents();
        QCOMPARE(due.count(), 1);
    }

    void connectPlanSkipsTheAutomaticActionsOnceAfterAClear() {
        Fixture f;
        f.session.JustCleared = true;
        ConnectPlan plan = f.session.PlanConnect(false, true, true);
        QVERIFY(!plan.synchronise);
        QVERIFY(!plan.readRecords);
        QVERIFY(!f.session.JustCleared);
        plan = f.session.PlanConnect(true, true, true);
        QVERIFY(plan.readTime);
        QVERIFY(plan.synchronise);
        QVERIFY(plan.readRecords);
    }
};

QTEST_GUILESS_MAIN(TestDeviceSession)
#include "tst_devicesession.moc"
