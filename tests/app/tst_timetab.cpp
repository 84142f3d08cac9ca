// The Time tab, the memory clear of the logger and the clearing of the
// database, driven through the real main window over the simulated logger.
// Time is injected; nothing is waited for.
#include "common/mainwindowfixture.h"

#include "database/storedtime.h"
#include "database/synctable.h"
#include "models/optionmodel.h"
#include "views/clearrecordsview.h"
#include "views/recordsgrid.h"
#include "views/recordstab.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace rof2;
using namespace rof2::test;

namespace {

// True when the widget would be visible once the tab itself is shown, whether or not the window is
// on screen, so controlsByMode can check which controls each mode offers without showing the
// window.
bool Shown(const QWidget* w, const TimeTab& tab) {
    return w->isVisibleTo(&tab);
}

// The tests read a yellow Base colour on the current-correction field as the tab's sign that the
// last correction write got no echo; an echoed write must clear it again.
bool Yellow(const QLineEdit* e) {
    return e->palette().color(QPalette::Base) == QColor(Qt::yellow);
}

} // namespace

// Each slot builds its own MainWindowFixture, so no window, store, simulated logger or recorded
// dialog carries over from one slot to the next; f.now is the injected clock, which only Advance
// and direct assignment move.
class TestTimeTab : public QObject {
    Q_OBJECT
private slots:
    // --- The tab itself ---
    void controlsByMode_data() {
        // Each row runs controlsByMode once, with the first StartWithOptions argument choosing
        // service mode.
        QTest::addColumn<bool>("service");
        QTest::newRow("ordinary") << false;
        QTest::newRow("service") << true;
    }
    void controlsByMode() {
        QFETCH(bool, service);
        // ClockSetup's injected start is 14.12.2026 10:00:00, as the texts compared in readFailed
        // and autoSyncOnConnection show.
        MainWindowFixture f(ClockSetup());
        TFMain& w = f.StartWithOptions(service);
        TimeTab& t = f.Tab();
        // Captions and hints are compared word for word, so any change to the tab's texts has to
        // be made here as well.
        QCOMPARE(w.PC1->tabText(w.PC1->indexOf(w.tsTime)), QStringLiteral("Время"));
        QCOMPARE(t.LabelOf(t.leLastSync)->text(), QStringLiteral("Последняя синхронизация"));
        QCOMPARE(t.LabelOf(t.leLastCorr)->text(), QStringLiteral("Последняя коррекция"));
        QCOMPARE(t.LabelOf(t.leCompTime)->text(), QStringLiteral("Дата и время компьютера"));
        QCOMPARE(t.LabelOf(t.leDeviceTime)->text(), QStringLiteral("Дата и время РОФ2"));
        QCOMPARE(t.LabelOf(t.LEDeltaT)->text(), QStringLiteral("Разница во времени, с"));
        QCOMPARE(t.LabelOf(t.LECorrCurr)->text(), QStringLiteral("Поправка текущая"));
        QCOMPARE(t.LabelOf(t.seCorrNew)->text(), QStringLiteral("Поправка новая"));
        QCOMPARE(t.LabelOf(t.seDelay)->text(), QStringLiteral("Задержка, мс"));
        QCOMPARE(
            TFMain::HintOf(t.leLastSync),
            QStringLiteral("Дата и время последней синхронизации времени РОФ-2 с компьютером"));
        QCOMPARE(t.btnTimeSynchr->text(), QStringLiteral("Синхронизировать"));
        // The new correction spans -128..127, the range of a signed 8-bit value.
        QCOMPARE(t.seCorrNew->minimum(), -128);
        QCOMPARE(t.seCorrNew->maximum(), 127);
        // The delay defaults to 500 ms; that default is why synchronisation times recorded later
        // end in .500.
        QCOMPARE(t.seDelay->minimum(), 1);
        QCOMPARE(t.seDelay->maximum(), 1000);
        QCOMPARE(t.seDelay->value(), 500);
        using Controls = std::initializer_list<const QWidget*>;
        // These four fields are shown in both modes; the loop after them checks the service-only
        // controls.
        for (const QWidget* c : Controls{t.leLastSync, t.leCompTime, t.leDeviceTime, t.LEDeltaT})
            QVERIFY2(Shown(c, t), qPrintable(c->objectName()));
        // Outside service mode the clock is read when the tab opens and synchronised from
        // the tool bar and the menu: all three buttons belong to service mode.
        for (const QWidget* c : Controls{t.leLastCorr, t.LECorrCurr, t.seCorrNew, t.seDelay,
                                         t.dbgSync, t.btnTimeRead, t.btnTimeSynchr, t.btnCorrWrite})
            QVERIFY2(Shown(c, t) == service, qPrintable(c->objectName()));
        // The three columns hold the serial number, the last synchronisation and the last
        // correction; autoSyncOnConnection reads its items back in the same order.
        const QStringList titles = {QStringLiteral("Сер.№"), QStringLiteral("Последняя синхр."),
                                    QStringLiteral("Последняя корр.")};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(t.dbgSync->horizontalHeaderItem(i)->text(), titles[i]);
        // The Sync grid only reports what the store holds: no cell can be edited.
        QCOMPARE(t.dbgSync->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    // At the smallest window the tab holds: no caption cut in its button, and the Sync
    // grid inside the tab, scrolling sideways where its columns do not fit.
    void fitsTheMinimumWindow_data() {
        QTest::addColumn<bool>("service");
        QTest::newRow("ordinary") << false;
        QTest::newRow("service") << true;
    }
    void fitsTheMinimumWindow() {
        QFETCH(bool, service);
        MainWindowFixture f(ClockSetup());
        TFMain& w = f.StartWithOptions(service);
        TimeTab& t = f.Tab();
        w.resize(w.minimumSize());
        // The window's minimum size is pinned here; a change to the layout that moves it breaks
        // this check before any containment check runs.
        QCOMPARE(w.size(), QSize(780, 506));
        w.PC1->setCurrentWidget(w.tsTime);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Lets the layouts settle after showing, so the geometry read below is final.
        QCoreApplication::processEvents();
        const QRect tab = w.tsTime->rect();
        // The three buttons exist only in service mode; in ordinary mode the loop only confirms
        // that they are hidden.
        for (QPushButton* b : {t.btnTimeRead, t.btnTimeSynchr, t.btnCorrWrite}) {
            QCOMPARE(b->isVisible(), service);
            if (!service)
                continue;
            // A button narrower than its size hint would cut its caption.
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->objectName()));
            // Maps the button's origin into tsTime coordinates so its rectangle can be compared
            // with the tab's own rectangle.
            const QRect r(b->mapTo(w.tsTime, QPoint(0, 0)), b->size());
            QVERIFY2(tab.contains(r), qPrintable(b->objectName()));
        }
        // Every control shown lies wholly inside the tab.
        for (QWidget* c : t.findChildren<QWidget*>()) {
            if (!c->isVisible())
                continue;
            if (qobject_cast<QAbstractScrollArea*>(c->parentWidget()) ||
                qobject_cast<QHeaderView*>(c->parentWidget()))
                continue; // parts of a grid: the grid itself is checked
            const QRect r(c->mapTo(w.tsTime, QPoint(0, 0)), c->size());
            QVERIFY2(tab.contains(r),
                     qPrintable(c->objectName() + " " + c->metaObject()->className()));
        }
        if (service) {
            QTableWidget* g = t.dbgSync;
            // The sum of all column widths is the width the grid would need with no scrolling.
            int columns = 0;
            for (int i = 0; i < g->columnCount(); ++i)
                columns += g->columnWidth(i);
            QVERIFY(columns > 0);
            // Whole, or reachable with the scroll bar.
            QVERIFY(columns <= g->viewport()->width() || g->horizontalScrollBar()->isVisible());
            for (int i = 0; i < g->columnCount(); ++i) {
                const QString title = g->horizontalHeaderItem(i)->text();
                // Each column must be at least as wide as its title in the header's font, so no
                // title is cut.
                QVERIFY2(g->columnWidth(i) >=
                             g->horizontalHeader()->fontMetrics().horizontalAdvance(title),
                         qPrintable(title));
            }
        }
    }

    // The buttons' enabled state follows the connection and whether the clock has been read, the
    // same state the actions carry.
    void buttonsFollowActions() {
        MainWindowFixture f(ClockSetup());
        TFMain& w = f.StartWithOptions(true);
        TimeTab& t = f.Tab();
        QVERIFY(t.btnTimeRead->isEnabled() && t.btnTimeSynchr->isEnabled()); // connected
        QVERIFY(!t.btnCorrWrite->isEnabled());                               // no clock read yet
        // One click costs exactly one exchange with the simulated logger.
        const int before = f.model.exchanges();
        t.btnTimeRead->click();
        QCOMPARE(f.model.exchanges(), before + 1);
        QVERIFY(t.btnCorrWrite->isEnabled());
        // Unplugging disables every clock button and the correction action together.
        f.Unplug();
        QVERIFY(!t.btnTimeRead->isEnabled() && !t.btnTimeSynchr->isEnabled());
        QVERIFY(!t.btnCorrWrite->isEnabled());
        QVERIFY(!w.actCorrWrite->isEnabled());
    }

    // Russian whatever the locale of the system or of the program.
    void deviceTimeFormat() {
        // The default locale is saved and set to C so that the output is shown not to depend on
        // it, then put back for the later slots.
        const QLocale before;
        QLocale::setDefault(QLocale::c());
        // At exactly midnight only the date is shown: 00:00:00 gives "14.12.2026", while 00:00:01
        // already gives the full time; days and months are zero-padded.
        QCOMPARE(TimeTab::DeviceTimeText(LocalAt(2026, 12, 14, 0, 0, 0)), "14.12.2026");
        QCOMPARE(TimeTab::DeviceTimeText(LocalAt(2026, 12, 14, 13, 5, 7)), "14.12.2026 13:05:07");
        QCOMPARE(TimeTab::DeviceTimeText(LocalAt(2026, 1, 2, 0, 0, 1)), "02.01.2026 00:00:01");
        QLocale::setDefault(before);
    }

    // --- Reading the clock ---
    void readShowsByMode_data() {
        QTest::addColumn<bool>("service");
        QTest::addColumn<QString>("compTime");
        // Ordinary mode shows the computer's time to the second, service mode to the millisecond,
        // so the 250 ms added below appears only in the service row.
        QTest::newRow("ordinary") << false << "14.12.2026 10:00:00";
        QTest::newRow("service") << true << "14.12.2026 10:00:00.250";
    }
    void readShowsByMode() {
        QFETCH(bool, service);
        QFETCH(QString, compTime);
        MainWindowFixture f(ClockSetup());
        f.now = f.now.addMSecs(250);
        TFMain& w = f.StartWithOptions(service);
        TimeTab& t = f.Tab();
        // The logger runs 10 s behind: 10:00:00.250 minus 10 s is 09:59:50.250, shown as 09:59:50
        // and as a difference of -10.
        f.model.SetDeviceTime(f.now.addSecs(-10));
        f.model.SetCorrection(-5);
        w.PC1->setCurrentWidget(w.tsTime); // tsTimeShow reads the clock
        QCOMPARE(t.leCompTime->text(), compTime);
        // 14.12.2026 is a Monday; the weekday text starts with a space.
        QCOMPARE(t.STPCWeekDay->text(), QStringLiteral(" Понедельник"));
        QCOMPARE(t.leDeviceTime->text(), TimeTab::DeviceTimeText(LocalAt(2026, 12, 14, 9, 59, 50)));
        QCOMPARE(t.STDevWeekDay->text(), QStringLiteral(" Понедельник"));
        QCOMPARE(t.LEDeltaT->text(), QStringLiteral("-10"));
        QCOMPARE(t.LECorrCurr->text(), QStringLiteral("-5"));
        // The tab keeps the read correction as a number as well as in the field.
        QCOMPARE(t.CurrentCorr, -5);
        QVERIFY(t.seCorrNew->IsEmpty()); // this logger was never synchronised
        QVERIFY(w.actCorrWrite->isEnabled());
        // Reading the clock does not stop the poll.
        QVERIFY(w.Session().Poll().isActive());
        QCOMPARE(f.dialogs.beeps, 0);
        // The clock read leaves the status bar to the poll.
        QCOMPARE(w.PanelText(2), QStringLiteral("Чтение параметров"));
    }

    // A good read enables the correction write; a read that gets no reply disables it again,
    // empties every field that came from the logger and still shows the computer's time, five
    // injected seconds later, without a beep.
    void readFailed() {
        MainWindowFixture f(ClockSetup());
        TFMain& w = f.StartWithOptions(true);
        TimeTab& t = f.Tab();
        w.actTimeRead->trigger();
        QVERIFY(w.actCorrWrite->isEnabled());
        // The logger stops answering from the next exchange on, whatever count the session has
        // reached so far.
        f.model.faults.silentFromExchange = f.model.exchanges() + 1;
        f.Advance(5);
        w.actTimeRead->trigger();
        QVERIFY(!w.actCorrWrite->isEnabled());
        QVERIFY(t.leDeviceTime->text().isEmpty());
        QVERIFY(t.LEDeltaT->text().isEmpty());
        QVERIFY(t.LECorrCurr->text().isEmpty());
        QCOMPARE(t.leCompTime->text(), QStringLiteral("14.12.2026 10:00:05.000"));
        QCOMPARE(f.dialogs.beeps, 0);
    }

    // --- The last synchronisation on connection ---
    void lastSyncOnConnection_data() {
        QTest::addColumn<bool>("service");
        QTest::addColumn<bool>("withCorr");
        QTest::addColumn<QString>("sync");
        QTest::addColumn<QString>("corr");
        // With a correction time stored, the ordinary row shows both times to the second and the
        // service row to the millisecond.
        QTest::newRow("ordinary") << false << true << "07.12.2026 09:30:00"
                                  << "08.12.2026 11:00:00";
        QTest::newRow("service") << true << true << "07.12.2026 09:30:00.250"
                                 << "08.12.2026 11:00:00.500";
        // A row whose correction time was never set shows the date 30.12.1899 in the correction
        // field rather than leaving it empty; only a logger with no row at all gets empty fields.
        QTest::newRow("never corrected") << true << false << "07.12.2026 09:30:00.250"
                                         << "30.12.1899 00:00:00.000";
    }
    void lastSyncOnConnection() {
        QFETCH(bool, service);
        QFETCH(bool, withCorr);
        QFETCH(QString, sync);
        QFETCH(QString, corr);
        MainWindowFixture f(ClockSetup());
        TFMain& w = f.StartWithOptions(service);
        TimeTab& t = f.Tab();
        // Nothing has been synchronised for this serial yet, so both fields start empty.
        QVERIFY(t.leLastSync->text().isEmpty()); // no row for this logger yet
        QVERIFY(t.leLastCorr->text().isEmpty());
        // Rows are written straight into the store; only the unplug and replug that follow make
        // the window read them back on connection.
        SyncTable table(w.Store());
        QVERIFY(table.SetTimeSync(kLoggerSerial, LocalAt(2026, 12, 7, 9, 30, 0, 250)));
        if (withCorr)
            QVERIFY(table.SetTimeCorr(kLoggerSerial, LocalAt(2026, 12, 8, 11, 0, 0, 500)));
        f.Unplug();
        f.Replug();
        QCOMPARE(t.leLastSync->text(), sync);
        QCOMPARE(t.leLastCorr->text(), corr);
        // Another logger has no row: both fields are emptied.
        f.Unplug();
        // Changing the simulated device's serial before plugging it back in makes it a logger with
        // no row.
        f.backend.Info(f.device).serial = "0000999";
        f.Replug();
        QVERIFY(t.leLastSync->text().isEmpty());
        QVERIFY(t.leLastCorr->text().isEmpty());
    }

    // --- Synchronising ---
    void autoSyncOnConnection_data() {
        QTest::addColumn<bool>("autoSync");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    // The logger is an hour behind; with auto-sync the connection sets it to f.now and creates its
    // row, without auto-sync the clock and the grid are left alone.
    void autoSyncOnConnection() {
        QFETCH(bool, autoSync);
        MainWindowFixture f(ClockSetup());
        f.model.SetDeviceTime(f.now.addSecs(-3600));
        TFMain& w = f.StartWithOptions(true, autoSync);
        SyncTable table(w.Store());
        const auto row = table.Find(kLoggerSerial);
        QCOMPARE(row.has_value(), autoSync);
        if (autoSync) {
            // The recorded synchronisation time is the computer's time plus the 500 ms delay,
            // while the logger itself is set to whole seconds.
            QCOMPARE(*row->timeSync, f.now.addMSecs(500));
            QCOMPARE(f.Tab().leLastSync->text(), QStringLiteral("14.12.2026 10:00:00.500"));
            QCOMPARE(f.model.DeviceTime(), f.now);
            QCOMPARE(f.Tab().dbgSync->rowCount(), 1);
            QCOMPARE(f.Tab().dbgSync->item(0, 0)->text(), kLoggerSerial);
            QCOMPARE(f.Tab().dbgSync->item(0, 1)->text(),
                     QStringLiteral("14.12.2026 10:00:00.500"));
            // The correction column stays empty until a correction is written.
            QVERIFY(f.Tab().dbgSync->item(0, 2)->text().isEmpty());
        } else {
            QCOMPARE(f.model.DeviceTime(), f.now.addSecs(-3600));
            QCOMPARE(f.Tab().dbgSync->rowCount(), 0);
        }
    }

    void synchroniseAtMidnight() {
        MainWindowFixture f(ClockSetup());
        // At 23:59:59.700 the 500 ms delay carries the synchronisation time into the next day:
        // 00:00:00.200 on 15.12.2026.
        f.now = LocalAt(2026, 12, 14, 23, 59, 59, 700);
        TFMain& w = f.StartWithOptions(false);
        TimeTab& t = f.Tab();
        QCOMPARE(t.seDelay->value(), 500);
        w.actTimeSynchr->trigger();
        // The logger was set to the next day's 00:00:00 (whole seconds on the wire).
        QCOMPARE(f.model.DeviceTime(), LocalAt(2026, 12, 15, 0, 0, 0));
        QCOMPARE(t.leLastSync->text(), QStringLiteral("15.12.2026 00:00:00.200"));
        QCOMPARE(t.leCompTime->text(), QStringLiteral("15.12.2026 00:00:00.200"));
        // The computer side has passed into Tuesday, while the logger's weekday comes from its
        // reply.
        QCOMPARE(t.STPCWeekDay->text(), QStringLiteral(" Вторник"));
        // The reply is the logger's clock before the setting: Monday 23:59:59.
        QCOMPARE(t.STDevWeekDay->text(), QStringLiteral(" Понедельник"));
        QCOMPARE(t.LEDeltaT->text(), QStringLiteral("-1"));
        // The store keeps the time in "yyyy-MM-dd hh:mm:ss.zzz" form, milliseconds included, even
        // though the logger is set to whole seconds.
        QCOMPARE(ToStoredDateTime(*SyncTable(w.Store()).Find(kLoggerSerial)->timeSync),
                 QStringLiteral("2026-12-15 00:00:00.200"));
        // Panel 2 names the operation and panel 3 its result; the poll runs again afterwards.
        QCOMPARE(w.PanelText(2), QStringLiteral("Синхронизация"));
        QCOMPARE(w.PanelText(3), QStringLiteral("OK"));
        QVERIFY(w.Session().Poll().isActive());
    }

    // The drift over a week becomes the proposed correction, which is written:
    // read the clock (which enables the write), synchronise, write.
    void synchroniseProposesAndCorrectionIsWritten() {
        MainWindowFixture f(ClockSetup());
        // At this drift the logger loses 9.5 s over seven days; the tab shows it rounded as -10
        // and proposes 8 as the new correction.
        f.model.baseDriftSecondsPerDay = -9.5 / 7.0;
        // Auto-sync writes the first synchronisation at connection; with no earlier interval there
        // is nothing to propose yet.
        TFMain& w = f.StartWithOptions(true, true);
        TimeTab& t = f.Tab();
        QVERIFY(t.seCorrNew->IsEmpty()); // the first synchronisation: no history
        QVERIFY(!w.actCorrWrite->isEnabled());
        // A week later the read derives the proposal from the drift since the first
        // synchronisation, and the write becomes possible.
        f.Advance(7 * 86400);
        w.actTimeRead->trigger();
        QCOMPARE(t.LEDeltaT->text(), QStringLiteral("-10"));
        QCOMPARE(t.seCorrNew->value(), 8);
        QVERIFY(w.actCorrWrite->isEnabled());
        f.Advance(2);
        // Synchronising after the read keeps the proposal 8, both in the box and in NewCorr, while
        // the logger's current correction is still 0.
        w.actTimeSynchr->trigger();
        QCOMPARE(t.LEDeltaT->text(), QStringLiteral("-10"));
        QCOMPARE(t.LECorrCurr->text(), QStringLiteral("0"));
        QVERIFY(!t.seCorrNew->IsEmpty());
        QCOMPARE(t.seCorrNew->value(), 8);
        QCOMPARE(t.NewCorr, 8);
        f.Advance(2);
        w.actCorrWrite->trigger();
        QCOMPARE(int(f.model.Correction()), 8);
        QCOMPARE(t.LECorrCurr->text(), QStringLiteral("8"));
        QVERIFY(!Yellow(t.LECorrCurr));
        // 10:00:00 plus seven days plus 2 s plus 2 s gives 21.12.2026 10:00:04; unlike a
        // synchronisation, no delay is added to the correction time.
        QCOMPARE(t.leLastCorr->text(), QStringLiteral("21.12.2026 10:00:04.000"));
        QCOMPARE(*SyncTable(w.Store()).Find(kLoggerSerial)->timeCorr, f.now);
        QCOMPARE(t.dbgSync->item(0, 2)->text(), QStringLiteral("21.12.2026 10:00:04.000"));
        QCOMPARE(f.dialogs.beeps, 0);
    }

    // The connection's automatic synchronisation and this one fall in the same injected second, so
    // there is no interval to turn into a correction: one beep and an empty box.
    void synchroniseTwiceInOneSecondBeeps() {
        MainWindowFixture f(ClockSetup());
        TFMain& w = f.StartWithOptions(true, true);
        QCOMPARE(f.dialogs.beeps, 0);
        w.actTimeSynchr->trigger(); // same injected second: no interval
        QCOMPARE(f.dialogs.beeps, 1);
        QVERIFY(f.Tab().seCorrNew->IsEmpty());
        QCOMPARE(f.Tab().LEDeltaT->text(), QStringLiteral("0")); // the reply is still shown
    }

    // A synchronisation with no reply still records its time, now plus 500 ms, in the store and
    // the field; the beep comes because there is no clock reply to show.
    void failedSynchronisationRecordsTime() {
        MainWindowFixture f(ClockSetup());
        TFMain& w = f.StartWithOptions(true);
        f.model.faults.silentFromExchange = f.model.exchanges() + 1;
        w.actTimeSynchr->trigger();
        QCOMPARE(w.PanelText(2), QStringLiteral("Синхронизация"));
        QCOMPARE(w.PanelText(3), QStringLiteral("Ошибка: нет ответа от РОФ-2!"));
        QCOMPARE(f.dialogs.beeps, 1); // no clock reply to show
        QCOMPARE(*SyncTable(w.Store()).Find(kLoggerSerial)->timeSync, f.now.addMSecs(500));
        QCOMPARE(f.Tab().leLastSync->text(), QStringLiteral("14.12.2026 10:00:00.500"));
        QVERIFY(f.Tab().leDeviceTime->text().isEmpty());
    }

    // TimeRdDelay in the settings sets the delay: 250 here, so the synchronisation time ends in
    // .250.
    void delayFromSettings() {
        MainWindowFixture f(ClockSetup());
        f.StartWithOptions(true, false, false, QStringLiteral("TimeRdDelay=250\n"));
        QCOMPARE(f.Tab().seDelay->value(), 250);
        f.w->actTimeSynchr->trigger();
        QCOMPARE(f.Tab().leLastSync->text(), QStringLiteral("14.12.2026 10:00:00.250"));
        // A value changed on the tab is written back to ROF2.ini in the data folder when the
        // window closes.
        f.Tab().seDelay->setValue(750);
        f.Close();
        QFile ini(QDir(f.dataDir.path()).filePath(QStringLiteral("ROF2.ini")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(ini.readAll()).contains(QStringLiteral("TimeRdDelay=750")));
    }

    // --- Writing a correction ---
    void correctionNotEchoed() {
        MainWindowFixture f(ClockSetup());
        TFMain& w = f.StartWithOptions(true, true);
        TimeTab& t = f.Tab();
        w.actTimeRead->trigger();
        // SetCorr fills the box, so the write has a value to send.
        t.seCorrNew->SetCorr(12);
        f.model.faults.silentFromExchange = f.model.exchanges() + 1;
        const int beeps = f.dialogs.beeps;
        w.actCorrWrite->trigger();
        QVERIFY(Yellow(t.LECorrCurr));
        QCOMPARE(f.dialogs.beeps, beeps + 1);
        QVERIFY(t.LECorrCurr->text().isEmpty()); // no echo to show
        QVERIFY(t.leLastCorr->text() != QStringLiteral("14.12.2026 10:00:00.000"));
        QVERIFY(!SyncTable(w.Store()).Find(kLoggerSerial)->timeCorr);
        // The next echoed write takes the yellow away.
        f.model.faults.silentFromExchange = 0;
        w.actCorrWrite->trigger();
        QVERIFY(!Yellow(t.LECorrCurr));
        QCOMPARE(t.LECorrCurr->text(), QStringLiteral("12"));
        QVERIFY(SyncTable(w.Store()).Find(kLoggerSerial)->timeCorr);
    }

    // With the box empty the write is refused before any exchange: one beep, the logger's
    // correction stays 0 and no row is created.
    void correctionRefusedWhileBoxEmpty() {
        MainWindowFixture f(ClockSetup());
        TFMain& w = f.StartWithOptions(true);
        // Without auto-sync this logger has no row, so the read has no history to propose from.
        w.actTimeRead->trigger(); // no row: nothing proposed, the box stays empty
        QVERIFY(w.actCorrWrite->isEnabled());
        QVERIFY(f.Tab().seCorrNew->IsEmpty());
        const int exchanges = f.model.exchanges();
        w.actCorrWrite->trigger();
        QCOMPARE(f.model.exchanges(), exchanges);
        QCOMPARE(f.dialogs.beeps, 1);
        QCOMPARE(int(f.model.Correction()), 0);
        QVERIFY(!SyncTable(w.Store()).Find(kLoggerSerial));
        // A value typed in is written.
        f.Tab().seCorrNew->SetCorr(-3);
        w.actCorrWrite->trigger();
        QCOMPARE(int(f.model.Correction()), -3);
    }

    // --- Clearing the logger's memory ---
    void clearDevAnsweredNo() {
        MainWindowFixture f(ClockSetup());
        // The third argument is set here so that the import at connection runs, which the clear
        // action needs in order to be enabled.
        TFMain& w = f.StartWithOptions(false, false, true);
        QVERIFY(w.actClearDev->isEnabled()); // the import was complete
        // The status panels are saved to show that a refused clear leaves them as they were.
        const QString p2 = w.PanelText(2), p3 = w.PanelText(3);
        const int exchanges = f.model.exchanges();
        // The confirmation is answered No; f.dialogs records the question it was asked.
        f.dialogs.answer = false;
        w.actClearDev->trigger();
        QCOMPARE(f.dialogs.asked.size(), size_t(1));
        QCOMPARE(f.dialogs.asked[0].caption, QStringLiteral("Сервис для РОФ-2 - Очистка памяти"));
        QCOMPARE(
            f.dialogs.asked[0].text,
            QStringLiteral("Внимание!\rИз памяти РОФ-2 будут удалены все записи.\rПродолжить?"));
        // The question is asked with the exclamation icon.
        QVERIFY(f.dialogs.asked[0].exclamation);
        QCOMPARE(f.model.exchanges(), exchanges);
        QVERIFY(w.actClearDev->isEnabled());
        QCOMPARE(w.PanelText(2), p2);
        QCOMPARE(w.PanelText(3), p3);
        QVERIFY(!w.Session().JustCleared);
        QVERIFY(w.Session().Poll().isActive());
    }

    // The whole road: import, clear, the next connection quiet, the one after not.
    void clearDevSucceeds() {
        MainWindowFixture f(ClockSetup(40));
        TFMain& w = f.StartWithOptions(false, true, true);
        const qint64 stored = w.Store().RecordCount();
        QCOMPARE(stored, qint64(40));
        const QDateTime firstSync = *SyncTable(w.Store()).Find(kLoggerSerial)->timeSync;
        QVERIFY(w.actClearDev->isEnabled());

        w.actClearDev->trigger();
        QCOMPARE(w.PanelText(2), QStringLiteral("Очистка РОФ-2"));
        QCOMPARE(w.PanelText(3), QStringLiteral("OK"));
        QVERIFY(w.Session().JustCleared);
        QVERIFY(!w.actClearDev->isEnabled());
        // After a clear the poll stays stopped and the clear action disabled until the next
        // connection.
        QVERIFY(!w.Session().Poll().isActive());
        // Every byte of the simulated memory is 0xFF after the erase.
        QVERIFY(std::all_of(f.model.Memory().begin(), f.model.Memory().end(),
                            [](uint8_t b) { return b == 0xFF; }));
        QCOMPARE(w.Store().RecordCount(), stored); // the records stay in the database

        // Next connection: caption and poll, no synchronisation, no import.
        f.Advance(3600);
        // Five new records, numbered from 1000 and ending a minute before now, are written into
        // the simulated memory; only the second reconnection imports them.
        sim::ImageOptions image;
        image.end = f.now.addSecs(-60);
        image.records = 5;
        image.emptyBlocks = 0;
        image.firstRecN = 1000;
        sim::GenerateImage(f.model, image);
        f.Unplug();
        f.Replug();
        QVERIFY(w.windowTitle().contains(kLoggerSerial));
        QVERIFY(!w.Session().JustCleared);
        QVERIFY(w.Session().Poll().isActive());
        // The connection right after the clear kept the earlier synchronisation time: JustCleared
        // made it skip the synchronisation.
        QCOMPARE(*SyncTable(w.Store()).Find(kLoggerSerial)->timeSync, firstSync);
        QCOMPARE(w.Store().RecordCount(), stored);
        QVERIFY(!w.actClearDev->isEnabled());

        // The one after runs both again.
        f.Advance(60);
        f.Unplug();
        f.Replug();
        // The second reconnection synchronises again, with the usual 500 ms delay, and imports the
        // five records.
        QCOMPARE(*SyncTable(w.Store()).Find(kLoggerSerial)->timeSync, f.now.addMSecs(500));
        QCOMPARE(w.Store().RecordCount(), stored + 5);
        QVERIFY(w.actClearDev->isEnabled());
    }

    // The rows of the import are on disk before the logger is emptied.
    void clearedRecordsSurviveRestart() {
        // After Close, a fresh Rof2Store opened on the same data folder still holds all 30
        // imported rows.
        MainWindowFixture f(ClockSetup(30));
        f.StartWithOptions(false, false, true);
        f.w->actClearDev->trigger();
        QVERIFY(f.w->Session().JustCleared);
        f.Close();
        Rof2Store store;
        QVERIFY(store.Open(f.dataDir.path()));
        QCOMPARE(store.RecordCount(), qint64(30));
    }

    void clearDevFails_data() {
        // failAt counts the exchanges after the import: 1 fails the clear command itself, 2 the
        // exchange after it.
        QTest::addColumn<int>("failAt"); // exchange (after the import) whose write fails
        QTest::addColumn<int>("erased");
        QTest::newRow("clear command") << 1 << 0;
        QTest::newRow("follow-up") << 2 << 0;
    }
    void clearDevFails() {
        QFETCH(int, failAt);
        MainWindowFixture f(ClockSetup());
        TFMain& w = f.StartWithOptions(false, false, true);
        QVERIFY(w.actClearDev->isEnabled());
        // The write fails at that exchange, counted from the session's current total.
        f.model.faults.failWriteAtExchange = f.model.exchanges() + failAt;
        w.actClearDev->trigger();
        QCOMPARE(w.PanelText(2), QStringLiteral("Очистка РОФ-2"));
        QCOMPARE(w.PanelText(3), QStringLiteral("Ошибка: невозможно передать данные!"));
        QVERIFY(!w.Session().JustCleared);
        QVERIFY(!w.actClearDev->isEnabled());
        QVERIFY(!w.Session().Poll().isActive());
        // The byte at the first block address is not 0xFF, so the memory was left as it was.
        QVERIFY(f.model.Memory()[kFirstBlockAddress] != 0xFF); // nothing erased
        // The next connection runs the automatic actions as usual.
        w.cbAutoSync->setChecked(true);
        f.Unplug();
        f.Replug();
        QVERIFY(SyncTable(w.Store()).Find(kLoggerSerial));
    }

    void clearDevNeedsCompleteImport() {
        MainWindowFixture f(ClockSetup());
        // The logger falls silent at exchange 100, so the import at connection never completes.
        f.model.faults.silentFromExchange = 100; // the import stops half way
        TFMain& w = f.StartWithOptions(false, false, true);
        QVERIFY(!w.actClearDev->isEnabled());
        // Triggering the disabled action asks no question.
        w.actClearDev->trigger();
        QVERIFY(f.dialogs.asked.empty());
    }

    // --- Clearing the database ---
    void clearDb_data() {
        // Each row sets the confirmation answer and how many records the import stores.
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("records");
        QTest::newRow("No") << false << 40;
        QTest::newRow("Yes") << true << 40;
        QTest::newRow("Yes, empty table") << true << 0;
    }
    void clearDb() {
        QFETCH(bool, answer);
        QFETCH(int, records);
        // The logger gets at least one record, but with 0 the third argument is false, so nothing
        // is imported and the table starts empty.
        MainWindowFixture f(ClockSetup(std::max(records, 1)));
        TFMain& w = f.StartWithOptions(true, true, records > 0);
        QVERIFY(w.actClearDB->isEnabled());
        const qint64 before = w.Store().RecordCount();
        QCOMPARE(before, qint64(records));
        // A suspension and the sync row are set up to show that clearing removes only the records.
        QVERIFY(w.Store().InsertSuspension({77, 5, QStringLiteral("у ворот")}));
        const size_t suspensions = w.Store().Suspensions().size();
        const auto syncRows = SyncTable(w.Store()).Rows();
        QCOMPARE(syncRows.size(), size_t(1));
        // Panel 0 is blanked first, so the record count it shows afterwards must come from the
        // clear command, whatever the answer.
        w.SB[0]->clear();
        // Both filters on, as the storekeeper may have left them.
        w.recordsTab->rgFiltDate->SetItemIndex(2);
        w.recordsTab->rgFiltPodv->SetItemIndex(2);
        const int dates = w.recordsTab->CombDate->count();
        const int numbers = w.recordsTab->CombPodvs->count();
        QVERIFY(records == 0 || numbers > 0);
        const int shown = w.recordsTab->RecordCount(); // through both filters

        f.dialogs.answer = answer;
        w.actClearDB->trigger();
        QCOMPARE(f.dialogs.asked.size(), size_t(1));
        QCOMPARE(f.dialogs.asked[0].caption,
                 QStringLiteral("Сервис для РОФ-2 - Очистка базы данных"));
        QCOMPARE(
            f.dialogs.asked[0].text,
            QStringLiteral("Внимание!\rИз базы данных будут удалены все записи.\rПродолжить?"));
        QVERIFY(f.dialogs.asked[0].exclamation);
        // Yes empties the records table; No keeps every row.
        const qint64 after = answer ? 0 : before;
        QCOMPARE(w.Store().RecordCount(), after);
        // Shown either way, counted through the filters as always.
        QCOMPARE(w.PanelText(0), QStringLiteral("Записей: %1").arg(answer ? 0 : shown));
        QCOMPARE(w.Store().Suspensions().size(), suspensions);
        QCOMPARE(w.Store().FindSuspension(77)->comment, QStringLiteral("у ворот"));
        const auto rows = SyncTable(w.Store()).Rows();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].timeSync, syncRows[0].timeSync);
        // A clear that succeeds, or is declined, shows no message box.
        QVERIFY(f.dialogs.Messages().isEmpty());
        // Yes: both filters off and both lists empty; No: everything as it was.
        QCOMPARE(w.recordsTab->rgFiltDate->ItemIndex(), answer ? 0 : 2);
        QCOMPARE(w.recordsTab->rgFiltPodv->ItemIndex(), answer ? 0 : 2);
        QCOMPARE(w.recordsTab->CombDate->count(), answer ? 0 : dates);
        QCOMPARE(w.recordsTab->CombPodvs->count(), answer ? 0 : numbers);
    }

    // The store refuses to empty the table: its error is shown, and the view,
    // the filters and the lists go on showing the table as it still is.
    void clearDbFailureLeavesTheView() {
        MainWindowFixture f(ClockSetup());
        TFMain& w = f.StartWithOptions(true, true, true);
        QCOMPARE(w.Store().RecordCount(), qint64(40));
        w.recordsTab->rgFiltDate->SetItemIndex(2);
        w.recordsTab->rgFiltPodv->SetItemIndex(2);
        const QString date = w.recordsTab->CombDate->currentText();
        const QString podv = w.recordsTab->CombPodvs->currentText();
        const int dates = w.recordsTab->CombDate->count();
        const int numbers = w.recordsTab->CombPodvs->count();
        const int shown = w.recordsTab->model->rowCount();
        // The filters narrow the view below 40 rows, so losing them would be seen.
        QVERIFY(shown > 0 && shown < 40);
        // A TEMP trigger lives only on this connection and aborts every DELETE on ROF2 with the
        // given text.
        QSqlQuery lock(w.Store().Database());
        QVERIFY2(
            lock.exec(QStringLiteral("CREATE TEMP TRIGGER refuse_clear BEFORE DELETE ON ROF2 "
                                     "BEGIN SELECT RAISE(ABORT, 'database table is locked'); END")),
            qPrintable(lock.lastError().text()));

        w.actClearDB->trigger();
        QCOMPARE(f.dialogs.asked.size(), size_t(1));
        QCOMPARE(w.Store().RecordCount(), qint64(40));
        QCOMPARE(f.dialogs.Messages().size(), 1);
        // The store's error reaches the user in a box with the program's caption; Messages shows
        // caption and text joined by '|'.
        QVERIFY2(f.dialogs.Messages()[0].startsWith(QStringLiteral("Сервис для РОФ-2|")) &&
                     f.dialogs.Messages()[0].contains(QStringLiteral("database table is locked")),
                 qPrintable(f.dialogs.Messages()[0]));
        QCOMPARE(w.recordsTab->rgFiltDate->ItemIndex(), 2);
        QCOMPARE(w.recordsTab->rgFiltPodv->ItemIndex(), 2);
        QCOMPARE(w.recordsTab->CombDate->count(), dates);
        QCOMPARE(w.recordsTab->CombPodvs->count(), numbers);
        QCOMPARE(w.recordsTab->CombDate->currentText(), date);
        QCOMPARE(w.recordsTab->CombPodvs->currentText(), podv);
        QCOMPARE(w.recordsTab->model->rowCount(), shown);
        QCOMPARE(w.PanelText(0), QStringLiteral("Записей: %1").arg(shown));

        // Once the store lets go, the same command clears as always.
        QVERIFY(lock.exec(QStringLiteral("DROP TRIGGER refuse_clear")));
        w.actClearDB->trigger();
        QCOMPARE(w.Store().RecordCount(), qint64(0));
        // The successful second clear adds no new message.
        QCOMPARE(f.dialogs.Messages().size(), 1);
        QCOMPARE(w.recordsTab->rgFiltDate->ItemIndex(), 0);
        QCOMPARE(w.recordsTab->CombDate->count(), 0);
        QCOMPARE(w.PanelText(0), QStringLiteral("Записей: 0"));
    }

    // Outside service mode the action is disabled, and calling its handler directly still neither
    // asks nor deletes anything.
    void clearDbOnlyInServiceMode() {
        MainWindowFixture f(ClockSetup());
        TFMain& w = f.StartWithOptions(false, false, true);
        QVERIFY(!w.actClearDB->isEnabled());
        w.actClearDBExecute();
        QVERIFY(f.dialogs.asked.empty());
        QCOMPARE(w.Store().RecordCount(), qint64(40));
    }

    // The records tab after clearing: both filters were on, both end off with
    // their lists empty, through their handlers.
    void clearRecordsTabWithBothFilters() {
        QTemporaryDir dir;
        Rof2Store store;
        QVERIFY(store.Open(dir.path()));
        for (int i = 0; i < 6; ++i) {
            RecordBlock r;
            // Day 10 + i%3 and number 3 + i%2 give each of the six pairs of day and number exactly
            // once, so both filters on always narrow the view to a single row.
            r.dateTime = DeviceDateTime{2026, 12, 10 + i % 3, 8, i, 0, 0};
            r.recN = static_cast<uint32_t>(i + 1);
            r.podvN = 3 + i % 2;
            r.sensCnt = 2;
            r.t[0] = 10.0;
            r.t[1] = 11.0;
            QCOMPARE(store.InsertRecord(r), Rof2Store::InsertResult::Inserted);
        }
        QVERIFY(store.InsertSuspension({3, 2, {}}));
        QVERIFY(store.InsertSuspension({4, 2, {}}));
        OptionModel options;
        QAction print(QStringLiteral("Печать"));
        RecordsTab tab(options);
        tab.SetStore(&store);
        tab.actPrint = &print;
        QList<bool> graph;
        // Records every show or hide request, so the test can tell which handler hid the graph
        // tab.
        tab.ShowGraphTab = [&graph](bool on) { graph << on; };
        tab.ServiceMode = true;
        tab.Now = [] { return LocalAt(2026, 12, 14, 10, 0, 0); };
        tab.FillDateList();
        tab.FillSuspensionList({3, 4});
        tab.tsRecordsShow();
        tab.rgFiltDate->SetItemIndex(2);
        tab.rgFiltPodv->SetItemIndex(2);
        QVERIFY(tab.model->rowCount() > 0);
        QVERIFY(tab.model->rowCount() < 6); // both filters narrow the view
        QVERIFY(tab.CombPodvs->isEnabled());
        const int columns = tab.MaxTCnt();

        // The store is emptied first; ClearRecordsTabView only brings the tab in line with the now
        // empty table.
        QVERIFY(store.EmptyRecords());
        graph.clear();
        ClearRecordsTabView(tab);
        QCOMPARE(tab.rgFiltPodv->ItemIndex(), 0);
        QCOMPARE(tab.rgFiltDate->ItemIndex(), 0);
        QCOMPARE(tab.Filter().date, int(RecordFilter::DateOff));
        QCOMPARE(tab.Filter().suspension, int(RecordFilter::SuspensionOff));
        QCOMPARE(tab.CombDate->count(), 0);
        QCOMPARE(tab.CombPodvs->count(), 0);
        QVERIFY(!tab.CombDate->isEnabled());
        QVERIFY(!tab.CombPodvs->isEnabled());
        QVERIFY(!print.isEnabled());
        // Only one handler asked to hide the graph tab, and none asked to show it.
        QCOMPARE(graph, QList<bool>{false}); // the suspension handler hid the graph tab
        QCOMPARE(tab.model->rowCount(), 0);
        // The number of temperature columns is kept after clearing.
        QCOMPARE(tab.MaxTCnt(), columns);
        // Updates to the grid are back on once the clear is done.
        QVERIFY(tab.dbg3->updatesEnabled());
        // Suspensions are not part of the clear.
        QCOMPARE(store.Suspensions().size(), size_t(2));
    }
};

// QTEST_MAIN supplies main, creates the application object and runs each private slot in turn,
// each _data slot feeding the slot of the same name.
QTEST_MAIN(TestTimeTab)
#include "tst_timetab.moc"
