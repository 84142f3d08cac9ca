/*
 * Drives the main window against the simulated logger through MainWindowFixture and checks what
 * the user would see: the title, the four status panels, which actions are enabled, the battery
 * gauges, the progress steps, the log panes, the settings file, the menu hints, tool tips and
 * keyboard paging. Each slot builds its own fixture, writes any settings with WriteIni before
 * Start, and changes the simulated logger through f.model before triggering an action. Dialog
 * boxes are not shown but collected in f.dialogs, where the tests read their caption, text,
 * details and icon. Unplug and Replug stand for the logger being removed and attached again.
 */
#include "common/mainwindowfixture.h"
#include "device/qdevicetime.h"
#include "views/batteryindicator.h"
#include "views/cngauge.h"
#include "views/menuitemhint.h"
#include "views/optionstab.h"
#include "views/recordsgrid.h"
#include "views/recordstab.h"
#include "views/servicetab.h"
#include "views/suspensionstab.h"
#include "views/textpane.h"
#include "views/timetab.h"

#include <QComboBox>
#include <QHeaderView>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

using namespace rof2;
using namespace rof2::test;

namespace {
// The title expected while the simulated logger is attached. It is compared whole, so any change
// to the title's wording or to the serial shown in it fails every test that uses it.
const QString kConnected = "Сервис для РОФ-2 - подключен ROF-2, с/н 0000123";
const QString kNotConnected = "Сервис для РОФ-2 - нет подключения";
// The hint both battery panels carry while no poll figures are known: with no logger, after an
// unplug and after a poll that got no answer. It is compared character for character.
const QString kUnknown = "Состояние аккумуляора не определено";

// Highlights a menu item as the user does: the menu open, the item under the pointer.
void Highlight(QMenu* menu, QAction* item) {
    // The menu is opened only when it is hidden, so a test can highlight several items one after
    // another in a menu that stays open.
    if (!menu->isVisible())
        menu->popup(QPoint(100, 100));
    // Making the item active is the event the menu hint reacts to. The tests then read ActiveItem
    // and the pending show and hide timers.
    menu->setActiveAction(item);
}

// Counts the lines of the log pane RE3 that carry this sent-frame prefix, which this file counts
// as memory reads. The default fixture's logger gives 511 of them in one full import, so the count
// exposes both an extra read and a skipped one. Tests clear RE3 before a replug so that only the
// later reads are counted.
int MemoryReads(const TFMain& w) {
    int n = 0;
    // The whole pane is split on each call. An empty pane gives one empty line, which matches
    // nothing, so the count is 0.
    for (const QString& l : w.RE3()->toPlainText().split('\n'))
        if (l.contains("Tx: 20 "))
            ++n;
    return n;
}
} // namespace

// Each slot constructs its own fixture, so no data folder, settings file or logger state carries
// over from one slot to the next, and the slots may run in any order.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void recordsGridKeepsOneFace() {
        // The window's own font comes after the grid was made; the frozen columns and
        // both title rows must still read in the grid's condensed face.
        MainWindowFixture f;
        TFMain& w = f.Start();
        // Fonts are compared on the shown and exposed window, after the window's own font and the
        // style have both been applied to the grid's parts.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The frozen-column view is looked up by its object name. Renaming it makes this test fail
        // at the null check instead of reading the wrong widget.
        auto* frozen = w.dbg3->findChild<QTableView*>(QStringLiteral("dbg3Frozen"));
        QVERIFY(frozen);
        const QFont grid = w.dbg3->font();
        // The grid's own font is the reference. Each of the three parts must match it in stretch,
        // family and point size.
        QCOMPARE(grid.stretch(), int(QFont::Condensed));
        for (const QWidget* part : {static_cast<const QWidget*>(frozen),
                                    static_cast<const QWidget*>(frozen->horizontalHeader()),
                                    static_cast<const QWidget*>(w.dbg3->horizontalHeader())}) {
            QCOMPARE(part->font().stretch(), grid.stretch());
            QCOMPARE(part->font().family(), grid.family());
            QCOMPARE(part->font().pointSize(), grid.pointSize());
        }
    }

    // With a logger present and automatic reading on, start-up imports every record and then runs
    // the first parameter poll. The checks below look at the state after both have run.
    void startsWithLoggerAndImportsItsRecords() {
        MainWindowFixture f;
        TFMain& w = f.Start();
        QVERIFY(f.started);
        QCOMPARE(w.windowTitle(), kConnected);
        QVERIFY(w.actRecRead->isEnabled());
        QVERIFY(w.actTimeSynchr->isEnabled());
        QVERIFY(w.actTimeRead->isEnabled());
        QVERIFY(w.mmiROF->menuAction()->isEnabled());
        QVERIFY(w.actClearDev->isEnabled()); // every block was read
        QVERIFY(!w.actClearDB->isEnabled()); // ordinary mode
        // The default fixture offers no spreadsheet program, so both export commands stay hidden,
        // not just disabled.
        QVERIFY(!w.actExcel->isVisible());
        QVERIFY(!w.actCalc->isVisible());
        QVERIFY(w.actExit->isEnabled());
        // The automatic import stored every simulated record.
        QCOMPARE(w.Store().RecordCount(), qint64(f.generatedRecords));
        // Panel 0 holds the total in the store and panel 1 holds the new records of the last
        // import. They are equal here only because the store started empty.
        QCOMPARE(w.PanelText(0), QString("Записей: %1").arg(f.generatedRecords));
        QCOMPARE(w.PanelText(1), QString("Новых записей: %1").arg(f.generatedRecords));
        // Then the poll ran.
        QCOMPARE(w.PanelText(2), QString("Чтение параметров"));
        QCOMPARE(w.PanelText(3), QString("OK"));
        // The poll timer keeps running after start-up with a 2000 ms period. Later tests call
        // actTUCReadExecute directly instead of waiting for it.
        QVERIFY(w.Session().Poll().isActive());
        QCOMPARE(w.Session().Poll().interval(), 2000);
        QVERIFY(w.Battery()->pbCharge->isVisibleTo(&w));
        // An empty hint on the battery panel means the poll's figures are known. It holds the
        // kUnknown text otherwise.
        QCOMPARE(TFMain::HintOf(w.Battery()->pnlAccum), QString());
        // Exactly one read per record of the default image. A retry or a skipped block would
        // change this number.
        QCOMPARE(MemoryReads(w), 511);
        QVERIFY(f.dialogs.boxes.empty());
        // The progress window is deleted when the import ends, not only hidden.
        QVERIFY(!w.Progress()); // closed and freed
        QVERIFY(w.isEnabled());
        // In ordinary mode with no suspension filter on, both the Graph tab and the service tab
        // are hidden and the records page is current.
        QCOMPARE(w.PC1->currentWidget(), w.tsRecords);
        QVERIFY(!w.PC1->isTabVisible(w.PC1->indexOf(w.tsGraph)));
        QVERIFY(!w.PC1->isTabVisible(w.PC1->indexOf(w.tsAdvanced)));
    }

    void startsWithoutLogger() {
        MainWindowFixture f(false);
        TFMain& w = f.Start();
        QVERIFY(f.started);
        QCOMPARE(w.windowTitle(), kNotConnected);
        // Every device action and printing stay disabled with no logger attached. QVERIFY2 names
        // the action that failed.
        for (QAction* a : {w.actRecRead, w.actTimeSynchr, w.actTimeRead, w.actClearDev,
                           w.actCorrWrite, w.actClearDB, w.actPrint})
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        QVERIFY(!w.mmiROF->menuAction()->isEnabled());
        QVERIFY(w.actExit->isEnabled());
        QCOMPARE(w.PanelText(0), QString("Записей: 0"));
        // Panels 1 and 2 are empty because neither an import nor a poll has run.
        QCOMPARE(w.PanelText(1), QString());
        QCOMPARE(w.PanelText(2), QString());
        QVERIFY(!w.Session().Poll().isActive());
        QVERIFY(!w.Battery()->pbCharge->isVisibleTo(&w));
        QVERIFY(!w.Battery()->pbAccum->isVisibleTo(&w));
        QCOMPARE(TFMain::HintOf(w.Battery()->pnlAccum), kUnknown);
        QCOMPARE(TFMain::HintOf(w.Battery()->pnlAcc), kUnknown);
        // Zero exchanges shows the window never talked to the logger at all.
        QCOMPARE(f.model.exchanges(), 0);
    }

    void statusPanelsAndToolBar() {
        MainWindowFixture f(false);
        TFMain& w = f.Start();
        // Status panel widths in order, from panel 0 to panel 3.
        const std::array<int, 4> widths = {150, 150, 200, 150};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(w.SB[static_cast<size_t>(i)]->width(), widths[static_cast<size_t>(i)]);
        QCOMPARE(w.statusBar()->height(), 23);
        QCOMPARE(w.tlb1->height(), 48);
        QStringList buttons;
        for (QAction* a : w.tlb1->actions())
            buttons << (a->isSeparator() ? "|" : a->objectName());
        QCOMPARE(buttons,
                 (QStringList{"actRecRead", "actTimeSynchr", "actClearDev", "|", "actClearDB",
                              "actExcel", "actCalc", "actPrint", "|", "actExit"}));
        QCOMPARE(w.tlb1->widgetForAction(w.actExit)->size(), QSize(39, 38));
        QStringList tabs;
        for (int i = 0; i < w.PC1->count(); ++i)
            tabs << w.PC1->tabText(i);
        QCOMPARE(tabs, (QStringList{"&Записи", "График", "Время", "Подвески", "Самосогревание",
                                    "Настройки", "* Д С П *"}));
        QCOMPARE(TFMain::HintOf(w.actPrint), QString("Печать суточного отчета.\r\n"
                                                     "Возможна при активном фильтре по дате\r\n"
                                                     "и неактивном - по номеру подвески."));
        // The minimum size floor. The stored-bounds test below uses the same 780 × 506 when it
        // computes the size it expects.
        QVERIFY(w.minimumWidth() >= 780);
        QVERIFY(w.minimumHeight() >= 506);
    }

    void losingAndRegainingTheLogger() {
        MainWindowFixture f;
        TFMain& w = f.Start();
        QVERIFY(w.actClearDev->isEnabled());
        f.Unplug();
        QCOMPARE(w.windowTitle(), kNotConnected);
        QVERIFY(!w.Session().Poll().isActive());
        // The charging animation timer stops with the logger gone, so the gauge does not keep
        // moving on stale figures.
        QVERIFY(!w.Battery()->tmrAccum.isActive());
        QVERIFY(!w.actRecRead->isEnabled());
        QVERIFY(!w.actClearDev->isEnabled());
        QVERIFY(!w.mmiROF->menuAction()->isEnabled());
        QVERIFY(!w.Battery()->pbCharge->isVisibleTo(&w));
        QCOMPARE(TFMain::HintOf(w.Battery()->pnlAcc), kUnknown);

        // RE3 is cleared so that MemoryReads counts only the reads of the new connection.
        w.RE3()->clear();
        f.Replug();
        QCOMPARE(w.windowTitle(), kConnected);
        QVERIFY(w.Session().Poll().isActive());
        // The automatic import ran again and found nothing new.
        QCOMPARE(MemoryReads(w), 511);
        // Nothing new is found and the total is unchanged, so records already in the store are not
        // stored twice.
        QCOMPARE(w.PanelText(1), QString("Новых записей: 0"));
        QCOMPARE(w.Store().RecordCount(), qint64(f.generatedRecords));
    }

    // JustCleared makes the next connection skip the automatic import once. It is set by hand here
    // to stand for a logger that has just been cleared.
    void justClearedSkipsTheAutomaticActionsOnce() {
        MainWindowFixture f;
        TFMain& w = f.Start();
        f.Unplug();
        w.Session().JustCleared = true;
        w.RE3()->clear();
        f.Replug();
        QCOMPARE(w.windowTitle(), kConnected);
        // The connection resets the flag, so only one connection skips the import.
        QVERIFY(!w.Session().JustCleared);
        QCOMPARE(MemoryReads(w), 0);
        QVERIFY(w.Session().Poll().isActive()); // the poll still runs
        // The poll ran even though the import was skipped: panel 2 names the parameter read.
        QCOMPARE(w.PanelText(2), QString("Чтение параметров"));

        f.Unplug();
        f.Replug();
        // RE3 was cleared before the first replug, which read nothing, so all 511 reads counted
        // here come from this second connection.
        QCOMPARE(MemoryReads(w), 511);
    }

    void autoReadOffLeavesTheRecordsInTheLogger() {
        MainWindowFixture f;
        // The setting must be written before Start, because the window reads the settings file as
        // it starts.
        f.WriteIni("[Options]\nAutoRead=0\n");
        TFMain& w = f.Start();
        // The check box shows the loaded setting. Nothing was read from the logger and the store
        // stays empty.
        QVERIFY(!w.cbAutoRead->isChecked());
        QCOMPARE(w.Store().RecordCount(), qint64(0));
        QCOMPARE(MemoryReads(w), 0);
        w.actRecRead->trigger(); // by hand it still reads
        QCOMPARE(w.Store().RecordCount(), qint64(f.generatedRecords));
        // Panel 2 names the read of records, not the poll, because the import was the last
        // operation.
        QCOMPARE(w.PanelText(2), QString("Чтение записей"));
        QCOMPARE(w.PanelText(3), QString("OK"));
    }

    // Each row gives the voltage and charge current put into the model, and the charge percent,
    // charge bar width and hint expected from one poll. The bar and pbAccum share a body 78 pixels
    // wide. For example, 3.69 V gives 50 %, a bar 38 pixels wide and 40 pixels left for pbAccum.
    // The hint's first line depends only on whether the current is zero.
    void batteryFigures_data() {
        QTest::addColumn<double>("U");
        QTest::addColumn<double>("C");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("barWidth");
        QTest::addColumn<QString>("hint");
        QTest::newRow("4.18 V, full")
            << 4.18 << 0.0 << 100 << 78 << "Зарядка окончена.\rЗаряд 100%.";
        QTest::newRow("3.69 V, half") << 3.69 << 0.0 << 50 << 38 << "Зарядка окончена.\rЗаряд 50%.";
        // 4.30 V is above full: the percent is capped at 100 and the bar stays at the full 78
        // pixels.
        QTest::newRow("4.30 V charging, capped")
            << 4.30 << 1.2 << 100 << 78 << "Аккумулятор заряжается.\rЗаряд 100%.";
        // Under empty the bar's width is negative: the bar is drawn empty.
        QTest::newRow("3.10 V, under empty")
            << 3.10 << 0.0 << -10 << 0 << "Зарядка окончена.\rЗаряд -10%.";
    }
    void batteryFigures() {
        QFETCH(double, U);
        QFETCH(double, C);
        QFETCH(int, percent);
        QFETCH(int, barWidth);
        QFETCH(QString, hint);
        MainWindowFixture f;
        TFMain& w = f.Start();
        // The figures are set on the model first, then one poll is run directly, so the test does
        // not wait for the 2 s timer.
        f.model.voltage = U;
        f.model.chargeCurrent = C;
        w.actTUCReadExecute();
        QCOMPARE(w.PanelText(2), QString("Чтение параметров"));
        QCOMPARE(w.PanelText(3), QString("OK"));
        QCOMPARE(w.Battery()->ChargePercent, percent);
        QCOMPARE(w.Battery()->pbCharge->width(), barWidth);
        // pbAccum fills whatever width the charge bar leaves. With its maximum equal to its width,
        // the animation moves one pixel per step.
        QCOMPARE(w.Battery()->pbAccum->width(), 78 - barWidth); // the rest of the body
        QCOMPARE(w.Battery()->pbAccum->MaxValue(), w.Battery()->pbAccum->width());
        QCOMPARE(TFMain::HintOf(w.Battery()->pbAccum), hint);
        QCOMPARE(TFMain::HintOf(w.Battery()->pbCharge), hint);
        // The charge bar is always drawn full. Only its width shows the level.
        QCOMPARE(w.Battery()->pbCharge->Progress(), w.Battery()->pbCharge->MaxValue());
        QVERIFY(w.Battery()->pbCharge->isVisibleTo(&w));
        QVERIFY(w.Battery()->pbAccum->isVisibleTo(&w));
        QCOMPARE(TFMain::HintOf(w.Battery()->pnlAccum), QString());
        QCOMPARE(TFMain::HintOf(w.Battery()->pnlAcc), QString());
        // The animation timer runs only while a charging current is reported.
        QCOMPARE(w.Battery()->tmrAccum.isActive(), C != 0);
        if (C != 0) {
            // One step every 50 ms, so a gauge 40 pixels wide takes 2 s to fill.
            QCOMPARE(w.Battery()->AccumStep, 1);
            QCOMPARE(w.Battery()->tmrAccum.interval(), 50);
        } else {
            // With no charging current, pbAccum rests at its minimum.
            QCOMPARE(w.Battery()->pbAccum->Progress(), w.Battery()->pbAccum->MinValue());
        }
    }

    void chargingAnimationRunsAcrossTheGaugeAndRestarts() {
        MainWindowFixture f;
        TFMain& w = f.Start();
        f.model.voltage = 3.74; // charging: about half
        f.model.chargeCurrent = 1;
        w.actTUCReadExecute();
        const int max = w.Battery()->pbAccum->MaxValue();
        QVERIFY(max > 0);
        QCOMPARE(w.Battery()->pbAccum->Progress(), 0);
        // The timer slot is called directly, max times. Each call adds AccumStep, which is 1, so
        // the progress ends exactly at max.
        for (int i = 0; i < max; ++i)
            w.Battery()->tmrAccumTimer();
        QCOMPARE(w.Battery()->pbAccum->Progress(), max);
        w.Battery()->tmrAccumTimer(); // full: starts from empty again
        QCOMPARE(w.Battery()->pbAccum->Progress(), w.Battery()->pbAccum->MinValue());
        // The charge ends: the animation stops and the gauge is emptied.
        f.model.chargeCurrent = 0;
        // A poll that reports zero current is what stops the animation. The timer is not left to
        // run out.
        w.actTUCReadExecute();
        QVERIFY(!w.Battery()->tmrAccum.isActive());
        QCOMPARE(w.Battery()->pbAccum->Progress(), w.Battery()->pbAccum->MinValue());
    }

    void failedPollHidesTheGauges() {
        MainWindowFixture f;
        TFMain& w = f.Start();
        f.model.chargeCurrent = 1;
        w.actTUCReadExecute();
        QVERIFY(w.Battery()->tmrAccum.isActive());
        // The model stops answering from this exchange number on. exchanges() + 1 makes the very
        // next exchange go unanswered.
        f.model.faults.silentFromExchange = f.model.exchanges() + 1;
        w.actTUCReadExecute();
        QCOMPARE(w.PanelText(2), QString("Чтение параметров"));
        // Panel 3 carries the error text, while panel 2 still names the operation that failed.
        QCOMPARE(w.PanelText(3), QString("Ошибка: нет ответа от РОФ-2!"));
        QVERIFY(!w.Battery()->pbCharge->isVisibleTo(&w));
        QVERIFY(!w.Battery()->pbAccum->isVisibleTo(&w));
        QVERIFY(!w.Battery()->tmrAccum.isActive());
        QCOMPARE(TFMain::HintOf(w.Battery()->pnlAccum), kUnknown);
        QCOMPARE(TFMain::HintOf(w.Battery()->pnlAcc), kUnknown);
        // The poll keeps trying every 2 s; an answer brings the gauges back.
        QVERIFY(w.Session().Poll().isActive());
        // A value of 0 ends the silence, so the next poll is answered again.
        f.model.faults.silentFromExchange = 0;
        w.actTUCReadExecute();
        QCOMPARE(w.PanelText(3), QString("OK"));
        QVERIFY(w.Battery()->pbCharge->isVisibleTo(&w));
    }

    void importShowsItsProgressAndTrimsInRed() {
        // 511 records and a maximum of 1022 make the store hold exactly two memories' worth.
        MainWindowFixture f(true, 511);
        f.WriteIni("[Options]\nMaxRecords=1022\n");
        TFMain& w = f.Start();
        QCOMPARE(w.Store().RecordCount(), qint64(511));
        // Two more memories of new records: the third import goes past the maximum.
        sim::ImageOptions more;
        // No empty blocks, and times and record numbers beyond those already stored, so each of
        // the 511 records counts as new.
        more.records = 511;
        more.emptyBlocks = 0;
        more.end = kNow.addDays(200);
        more.firstRecN = 1000;
        sim::GenerateImage(f.model, more);
        w.actRecRead->trigger();
        // 511 + 511 = 1022 is exactly the maximum, so nothing is trimmed yet.
        QCOMPARE(w.Store().RecordCount(), qint64(1022));

        // A third memory would make 1533 records, 511 over the maximum. That is why the trimming
        // gauge below must have a maximum of 511.
        more.end = kNow.addDays(400);
        more.firstRecN = 2000;
        sim::GenerateImage(f.model, more);
        struct Step {
            QString caption;
            int min, max, pos;
            bool red;
            bool mainEnabled;
        };
        std::vector<Step> steps;
        // Called for each progress update. It records the state of both windows, and the progress
        // window itself must be disabled.
        w.OnProgressShown = [&](const TFProgress& p) {
            steps.push_back({p.windowTitle(), p.CnG->MinValue(), p.CnG->MaxValue(),
                             p.CnG->Progress(), p.CnG->ForeColor() == QColor(Qt::red),
                             w.isEnabled()});
            QVERIFY(!p.isEnabled());
        };
        w.actRecRead->trigger();
        QVERIFY(!steps.empty());
        QCOMPARE(steps.front().caption, QString("Считывание записей из РОФ-2"));
        // The read gauge spans 64 to 32768 and starts at its minimum. The loop below checks that
        // it never goes backwards and that it finishes at the maximum.
        QCOMPARE(steps.front().min, 64);
        QCOMPARE(steps.front().max, 32768);
        QCOMPARE(steps.front().pos, 64);
        QVERIFY(!steps.front().red);
        int reads = 0, trims = 0, last = 64;
        for (const Step& s : steps) {
            // The main window stays disabled for every step, the trimming steps included.
            QVERIFY(!s.mainEnabled);
            if (s.caption == "Считывание записей из РОФ-2") {
                QVERIFY(s.pos >= last);
                last = s.pos;
                ++reads;
            } else {
                QCOMPARE(s.caption, QString("Удаление лишних записей"));
                QVERIFY(s.red);
                // The trimming gauge counts the 511 surplus records, 1533 − 1022.
                QCOMPARE(s.max, 511);
                ++trims;
            }
        }
        QCOMPARE(last, 32768);
        // At least one progress step for each of the 511 reads.
        QVERIFY(reads >= 511);
        QVERIFY(trims > 0);
        QCOMPARE(steps.back().pos, 0); // counted down to nothing
        QCOMPARE(w.Store().RecordCount(), qint64(1022));
        QCOMPARE(w.PanelText(0), QString("Записей: 1022"));
        // 511 records are new even though the total stays at the maximum, because the oldest ones
        // were removed to make room.
        QCOMPARE(w.PanelText(1), QString("Новых записей: 511"));
        QVERIFY(w.isEnabled());
        QVERIFY(!w.Progress());
    }

    void failedImportKeepsWhatItStored() {
        MainWindowFixture f(true, 300);
        // With automatic reading off, the store starts empty and the exchange count at the moment
        // of failure is known.
        f.WriteIni("[Options]\nAutoRead=0\n");
        TFMain& w = f.Start();
        // The model answers the exchanges before this number. With 200 here the import gets 199
        // answered reads before the silence, hence the 199 records expected below.
        f.model.faults.silentFromExchange = f.model.exchanges() + 200;
        w.actRecRead->trigger();
        QCOMPARE(w.PanelText(2), QString("Чтение записей"));
        QCOMPARE(w.PanelText(3), QString("Ошибка: нет ответа от РОФ-2!"));
        // The log pane records the failure as well as the status panel.
        QVERIFY(w.RE3()->toPlainText().contains("Err 3"));
        // Clearing is offered only after a read that took every block, so a broken import leaves
        // it off.
        QVERIFY(!w.actClearDev->isEnabled());
        // The records read before the silence are kept, not rolled back.
        QCOMPARE(w.Store().RecordCount(), qint64(199));
        QCOMPARE(w.PanelText(1), QString("Новых записей: 199"));
        QVERIFY(w.isEnabled());
        // The failure does not stop the poll.
        QVERIFY(w.Session().Poll().isActive());
    }

    // A full table (5,110 rows) and a logger whose clock was reset to 2000: the
    // trimming takes its records again at once, so the logger must not be
    // cleared, and the user is told how to keep them.
    void recordsOlderThanTheTableKeepsLeaveClearingOff() {
        MainWindowFixture f;
        sim::ImageOptions image;
        image.records = 480;
        image.emptyBlocks = 0;
        // A logger clock set back to 2000 gives records older than every row already in the store.
        image.end = QDateTime(QDate(2000, 2, 1), QTime(12, 0));
        sim::GenerateImage(f.model, image);
        {
            Rof2Store s;
            QVERIFY(s.Open(f.dataDir.path()));
            QVERIFY(s.Begin());
            // 5110 rows one minute apart, ending at kNow. They are written straight into the store
            // before Start, so the window finds a full table when it opens.
            for (int i = 0; i < 5110; ++i) {
                RecordBlock r;
                r.dateTime = ToDeviceDateTime(kNow.addSecs(-60LL * i));
                r.recN = static_cast<uint32_t>(500000 + i);
                r.sensCnt = 1;
                r.t[0] = 5.0;
                QCOMPARE(s.InsertRecord(r), Rof2Store::InsertResult::Inserted);
            }
            QVERIFY(s.Commit());
        }
        TFMain& w = f.Start(); // reads the logger at once
        QVERIFY(f.started);
        // All 480 records count as new, yet the total stays 5110: they were stored and then
        // removed at once as the oldest rows.
        QCOMPARE(w.PanelText(1), QString("Новых записей: 480"));
        QCOMPARE(w.Store().RecordCount(), qint64(5110));
        // Clearing stays off, so those 480 records are still on the logger for a later read.
        QVERIFY(!w.actClearDev->isEnabled());
        QCOMPARE(f.dialogs.boxes.size(), size_t(1));
        QCOMPARE(f.dialogs.boxes[0].caption, QString("Сервис для РОФ-2"));
        QCOMPARE(f.dialogs.boxes[0].icon, DialogService::Icon::Warning);
        // The warning gives the number of records not kept and tells the user which setting to
        // raise.
        QVERIFY2(f.dialogs.boxes[0].text.startsWith(
                     "Записей РОФ-2, которые старше хранимых в базе данных и потому не "
                     "сохранены: 480.\r") &&
                     f.dialogs.boxes[0].text.contains("увеличьте «Макс. к-во записей»"),
                 qPrintable(f.dialogs.boxes[0].text));
        QVERIFY(w.isEnabled());

        // The maximum raised on the options tab counts for the next read at once.
        w.optionsTab->seMaxRecords->setValue(5621);
        // Once the maximum is at least 5110 + 480 = 5590, every record fits and none is trimmed.
        w.actRecRead->trigger();
        QCOMPARE(w.PanelText(1), QString("Новых записей: 480"));
        QCOMPARE(w.Store().RecordCount(), qint64(5590));
        // With every record kept, clearing is offered again.
        QVERIFY(w.actClearDev->isEnabled());
        // Still one box: this read raises no new warning.
        QCOMPARE(f.dialogs.boxes.size(), size_t(1));
    }

    void removalDuringTheImportWaitsForItsEnd() {
        MainWindowFixture f(true, 300);
        f.WriteIni("[Options]\nAutoRead=0\n");
        TFMain& w = f.Start();
        int calls = 0;
        // On the 100th progress step the removal is reported. The title still shows the logger as
        // connected, because the removal is not handled while the import runs.
        w.OnProgressShown = [&](const TFProgress&) {
            if (++calls == 100) {
                f.Unplug(); // the watcher reports the removal in mid-read
                QCOMPARE(w.windowTitle(), kConnected);
            }
        };
        w.actRecRead->trigger();
        // Whatever the import stored stays, and clearing is not offered afterwards.
        QVERIFY(w.Store().RecordCount() > 0);
        QVERIFY(!w.actClearDev->isEnabled());
        // The removal is handled once the import has ended.
        QTRY_COMPARE(w.windowTitle(), kNotConnected);
        QVERIFY(!w.Session().Poll().isActive());
    }

    void serviceModeShowsTheServiceTab() {
        MainWindowFixture f;
        // This single argument turns on service mode. The ordinary-mode data below shows that an
        // extra argument or a different letter case does not.
        TFMain& w = f.Start({"вертюн"});
        QVERIFY(w.ServiceMode());
        QVERIFY(w.PC1->isTabVisible(w.PC1->indexOf(w.tsAdvanced)));
        QVERIFY(w.actClearDB->isEnabled());
        QVERIFY(w.tlb1->widgetForAction(w.actClearDB)->isVisibleTo(&w));
        ServiceTab* t = w.tsAdvanced;
        // The service panes exist only in service mode. In ordinary mode the same pointers are
        // null.
        QVERIFY(t->TV && t->RE1 && t->RE2);
        QVERIFY(t->RE1->toPlainText().contains("ROF-2 подключился"));
        QVERIFY(!t->RE2->toPlainText().isEmpty());
        QVERIFY(t->TV->topLevelItemCount() >= 1);
        // The log group stays hidden until the reveal gesture.
        QVERIFY(!t->grLog->isVisibleTo(t));
        // Timeout ranges: 2 to 1000 for sending and 2 to 10000 for receiving.
        QCOMPARE(t->seTxTimeout->minimum(), 2);
        QCOMPARE(t->seTxTimeout->maximum(), 1000);
        QCOMPARE(t->seRcTimeout->minimum(), 2);
        QCOMPARE(t->seRcTimeout->maximum(), 10000);
        // The simulated logger can be unplugged and plugged from here.
        QVERIFY(t->btnSimPlug);
        // Each click toggles the simulated logger's presence, which is handled the same way as
        // Unplug and Replug.
        t->btnSimPlug->click();
        QCOMPARE(w.windowTitle(), kNotConnected);
        QVERIFY(t->RE1->toPlainText().contains("ROF-2 отключился!"));
        t->btnSimPlug->click();
        QCOMPARE(w.windowTitle(), kConnected);
    }

    // Argument lists that must not give service mode: none at all, the code followed by another
    // argument, and the code in other letters' case.
    void ordinaryModeHasNoUsbPanes_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no argument") << QStringList{};
        QTest::newRow("code plus another") << QStringList{"вертюн", "x"};
        QTest::newRow("other letter case") << QStringList{"ВЕРТЮН"};
    }
    void ordinaryModeHasNoUsbPanes() {
        QFETCH(QStringList, args);
        MainWindowFixture f;
        TFMain& w = f.Start(args);
        QVERIFY(!w.ServiceMode());
        QVERIFY(!w.PC1->isTabVisible(w.PC1->indexOf(w.tsAdvanced)));
        // In ordinary mode the service panes are never created, so nothing can reach them.
        QVERIFY(!w.tsAdvanced->TV && !w.tsAdvanced->RE1 && !w.tsAdvanced->RE2);
        QVERIFY(!w.actClearDB->isEnabled());
        QVERIFY(!w.tlb1->widgetForAction(w.actClearDB)->isVisibleTo(&w));
        QVERIFY(w.RE3()->toPlainText().contains("Tx:")); // the log is written all the same
        // The reveal gesture is not attached.
        QTest::mousePress(w.dbg3->viewport(), Qt::RightButton, Qt::ControlModifier);
        // The hold timer does not start, because the gesture is not connected in ordinary mode.
        QVERIFY(!w.tsAdvanced->tmr1.isActive());
    }

    // Only a right-button press with Ctrl alone starts the 3 s hold timer. Adding Shift, or
    // pressing with no modifier, does nothing. Releasing the button stops the timer, and only its
    // firing reveals the log.
    void revealGestureShowsTheLog() {
        MainWindowFixture f;
        TFMain& w = f.Start({"вертюн"});
        QWidget* grid = w.dbg3->viewport();
        QTest::mousePress(grid, Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!w.tsAdvanced->tmr1.isActive());
        QTest::mouseRelease(grid, Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::mousePress(grid, Qt::RightButton);
        QVERIFY(!w.tsAdvanced->tmr1.isActive());
        QTest::mouseRelease(grid, Qt::RightButton);
        QTest::mousePress(grid, Qt::RightButton, Qt::ControlModifier);
        QVERIFY(w.tsAdvanced->tmr1.isActive());
        QCOMPARE(w.tsAdvanced->tmr1.interval(), 3000);
        QTest::mouseRelease(grid, Qt::RightButton, Qt::ControlModifier);
        QVERIFY(!w.tsAdvanced->tmr1.isActive()); // released before 3 s: nothing
        QVERIFY(!w.tsAdvanced->grLog->isVisibleTo(w.tsAdvanced));

        QTest::mousePress(grid, Qt::RightButton, Qt::ControlModifier);
        w.tsAdvanced->tmr1Timer(); // held for the 3 s
        QVERIFY(!w.tsAdvanced->tmr1.isActive());
        QVERIFY(w.tsAdvanced->grLog->isVisibleTo(w.tsAdvanced));
        // The reveal sounds one beep, which the fixture counts instead of playing.
        QCOMPARE(f.dialogs.beeps, 1);
        // The USB information and the log share the tab's height.
        w.resize(900, 700);
        w.tsAdvanced->resize(880, 561);
        w.tsAdvanced->Relayout();
        // The tab's height less 61 pixels is split evenly: (561 − 61) / 2 = 250 pixels for the USB
        // information group.
        QCOMPARE(w.tsAdvanced->grUSBInf->height(), (561 - 61) / 2);
    }

    void rightClickClearsTheLogAndRestartsTheNumbering() {
        MainWindowFixture f;
        TFMain& w = f.Start({"вертюн"});
        QVERIFY(!w.RE3()->toPlainText().isEmpty());
        // The counter has gone past 1, so a numbering restart after clearing can be seen.
        QVERIFY(w.Link().ExchangeCounter > 1);
        QTest::mousePress(w.RE3()->viewport(), Qt::RightButton);
        QCOMPARE(w.RE3()->toPlainText(), QString());
        w.actTUCReadExecute();
        // A right click cleared the pane and reset the numbering, so the first line of the next
        // exchange reads 1.
        QCOMPARE(w.RE3()->toPlainText().split('\n').front(), QString("1"));
    }

    void menuHints() {
        MainWindowFixture f(false);
        // HintHidePause is read at start-up into the hint window's hide interval.
        f.WriteIni("[Options]\nHintHidePause=4000\n");
        TFMain& w = f.Start();
        TMenuItemHint* h = w.MenuItemHint;
        QVERIFY(h);
        QCOMPARE(h->HideInterval(), 4000);
        // A fixed cursor position makes the hint's place predictable, whatever the real pointer is
        // doing.
        h->CursorPos = [] { return QPoint(100, 200); };
        QVERIFY(!w.actPrint->isEnabled()); // the hint says when printing becomes possible
        Highlight(w.mmiFile, w.actPrint);
        QCOMPARE(h->ActiveItem(), w.actPrint);
        // Highlighting arms both the show timer and the hide timer, and the hint stays hidden
        // until the show timer fires.
        QVERIFY(h->ShowPending());
        QVERIFY(h->HidePending());
        QVERIFY(!h->isVisible());
        // The timer slots are called directly instead of waiting for the real delays.
        h->ShowTime();
        QVERIFY(h->isVisible());
        QVERIFY(!h->ShowPending());
        const QStringList lines = TFMain::HintOf(w.actPrint).split("\r\n");
        QCOMPARE(lines.size(), 3);
        const QFontMetrics fm(h->font());
        int width = 0;
        for (const QString& l : lines)
            width = std::max(width, fm.horizontalAdvance(l));
        // The hint is placed 16 pixels right of and below the cursor, (100, 200) giving (116,
        // 216). It is the widest line plus 6 pixels wide and three line heights plus 4 pixels
        // high.
        QCOMPARE(h->geometry(), QRect(116, 216, width + 6, fm.height() * 3 + 4));
        h->HideTime();
        QVERIFY(!h->isVisible());
        QVERIFY(!h->HidePending());

        // "&Файл" has no hint: nothing pending, and a shown hint goes away.
        Highlight(w.mmiFile, w.actExit);
        h->ShowTime();
        QVERIFY(h->isVisible());
        // Hovering the File entry of the menu bar, which has no hint, hides a shown hint and
        // clears the active item.
        emit w.menuBar()->hovered(w.mmiFile->menuAction());
        QVERIFY(!h->isVisible());
        QVERIFY(!h->ShowPending());
        QVERIFY(!h->ActiveItem());

        // With hints off nothing is shown.
        w.CBHints->click();
        QVERIFY(!w.HintsOn());
        Highlight(w.mmiFile, w.actPrint);
        QVERIFY(!h->ShowPending());
        QVERIFY(!h->ActiveItem());
        // Closes the menu that Highlight opened.
        w.mmiFile->hide();
    }

    void hintHidingTimeOfZeroNeverHides() {
        MainWindowFixture f(false);
        f.WriteIni("[Options]\nHintHidePause=0\n");
        TFMain& w = f.Start();
        Highlight(w.mmiFile, w.actExit);
        // With a pause of 0 the hint is armed to show but no hide timer is started.
        QVERIFY(w.MenuItemHint->ShowPending());
        QVERIFY(!w.MenuItemHint->HidePending());
        w.mmiFile->hide();
    }

    void hintsSwitchSilencesToolTips() {
        MainWindowFixture f(false);
        TFMain& w = f.Start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget* exitButton = w.tlb1->widgetForAction(w.actExit);
        // The tool tip is asked for with a help event sent straight to the button, so the test
        // does not depend on real pointer movement.
        QHelpEvent on(QEvent::ToolTip, QPoint(5, 5), exitButton->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(exitButton, &on);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QString("Выход из программы"));
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());

        w.CBHints->click();
        QVERIFY(!w.HintsOn());
        QHelpEvent off(QEvent::ToolTip, QPoint(5, 5), exitButton->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(exitButton, &off);
        // Gives a tip that would appear the time to do so, before checking that none did.
        QTest::qWait(50);
        QVERIFY(!QToolTip::isVisible());
        // Closing writes the hints switch to the settings file as HintsEn=0.
        w.FormClose();
        QVERIFY(f.IniText().contains("HintsEn=0"));
    }

    void widerWindowMovesTheBattery() {
        MainWindowFixture f;
        TFMain& w = f.Start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.resize(800, 600);
        const int left = w.Battery()->pnlAccum->x();
        // The accumulator panel keeps 80 + 16 pixels from the right edge, at y 12. The second
        // panel sits 79 pixels to its right, at y 18. At a width of 800, left is 704.
        QCOMPARE(left, w.width() - 80 - 16);
        QCOMPARE(w.Battery()->pnlAccum->y(), 12);
        QCOMPARE(w.Battery()->pnlAcc->x(), left + 79);
        QCOMPARE(w.Battery()->pnlAcc->y(), 18);
        w.resize(900, 600);
        // Widening by 100 pixels moves both panels right by the same 100 pixels.
        QCOMPARE(w.Battery()->pnlAccum->x(), left + 100);
        QCOMPARE(w.Battery()->pnlAcc->x(), left + 179);
    }

    void shutdownSavesTheSettingsAndClosesTheLink() {
        MainWindowFixture f;
        // The hexadecimal value 0x1F4 is read as 500 and is written back in decimal.
        f.WriteIni("[Connection]\nTxTimeout=0x1F4\n");
        TFMain& w = f.Start({"вертюн"});
        QCOMPARE(w.tsAdvanced->seTxTimeout->value(), 500);
        w.tsAdvanced->seRcTimeout->setValue(1234);
        // One click turns automatic synchronisation off, so the setting is saved as AutoSynchr=0.
        w.cbAutoSync->click();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.resize(900, 640);
        w.close();
        QVERIFY(w.IsClosed());
        // Closing the window closes both the store and the link to the logger.
        QVERIFY(!w.Store().IsOpen());
        QVERIFY(!w.Link().Device());
        const QString ini = f.IniText();
        QVERIFY(ini.contains("TxTimeout=500"));
        QVERIFY(ini.contains("RcTimeout=1234"));
        QVERIFY(ini.contains("AutoSynchr=0"));
        QVERIFY(ini.contains("Width=900"));
        QVERIFY(ini.contains("Height=640"));
        // One '=' per setting, so a key written twice or left out changes the count.
        QCOMPARE(ini.count('='), rof2::kSettingCount);
        QVERIFY(f.dialogs.boxes.empty());
    }

    void unwritableSettingsAreReportedAndTheLinkStillCloses() {
        MainWindowFixture f;
        TFMain& w = f.Start();
        // A folder in the file's place cannot be written, whoever runs the test.
        QVERIFY(QDir(f.dataDir.path()).mkdir("ROF2.ini"));
        w.close();
        // The link is closed even though saving the settings failed.
        QVERIFY(!w.Link().Device());
        QCOMPARE(f.dialogs.boxes.size(), size_t(1));
        const Box& b = f.dialogs.boxes.front();
        QCOMPARE(b.caption, QString("Сервис для РОФ-2"));
        // The box gives the unwritable path in the platform's native separators.
        QCOMPARE(b.text, "Unable to write to " +
                             QDir::toNativeSeparators(QDir(f.dataDir.path()).filePath("ROF2.ini")) +
                             ".");
        QCOMPARE(b.icon, DialogService::Icon::Error);
    }

    void unavailableDatabaseEndsTheStartWithoutSaving() {
        MainWindowFixture f;
        QFile junk(QDir(f.dataDir.path()).filePath("rof2.sqlite"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' cannot be opened as a database, so opening the store fails.
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        TFMain& w = f.Start();
        // The start ends after the error box, and started stays false.
        QVERIFY(!f.started);
        QCOMPARE(f.dialogs.boxes.size(), size_t(1));
        QCOMPARE(f.dialogs.boxes[0].text,
                 QString("База данных недоступна!\rПриложение будет закрыто."));
        QCOMPARE(f.dialogs.boxes[0].caption, QString("Сервис для РОФ-2"));
        QCOMPARE(f.dialogs.boxes[0].icon, DialogService::Icon::Error);
        // The reason is in the box, not only on stderr.
        QVERIFY(f.dialogs.boxes[0].details.contains(junk.fileName()));
        QCOMPARE(f.dialogs.boxes[0].details, w.Store().ErrorText());
        QVERIFY(!w.Store().IsOpen());
        QCOMPARE(f.model.exchanges(), 0); // the logger was never opened
        w.close();
        f.w.reset();
        // A start that ended this way leaves no settings file behind.
        QVERIFY(!QFile::exists(QDir(f.dataDir.path()).filePath("ROF2.ini")));
    }

    void storedWindowBoundsAreBroughtWithinTheScreen() {
        MainWindowFixture f;
        f.WriteIni("[Window]\nTop=99999\nLeft=-99999\nHeight=100000\nWidth=100000\n");
        TFMain& w = f.Start();
        QVERIFY(f.started);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The stored size is cut to the available screen but never below the minimum: on a 1920 ×
        // 1040 screen the window is 1920 × 1040, and on a screen smaller than 780 × 506 it is 780
        // × 506.
        const QSize expected(std::max(780, screen.width()), std::max(506, screen.height()));
        QCOMPARE(w.size(), expected);
        // At the screen's top left corner, give or take the frame the platform draws.
        QVERIFY2(std::abs(w.x() - screen.left()) <= 8 && std::abs(w.y() - screen.top()) <= 8,
                 qPrintable(QString("%1,%2").arg(w.x()).arg(w.y())));
        const QPoint at = w.pos();
        w.close();
        // What is saved back is what the window had, not the stored bounds.
        const QString ini = f.IniText();
        QVERIFY2(ini.contains(QString("Width=%1\n").arg(expected.width())), qPrintable(ini));
        QVERIFY2(ini.contains(QString("Height=%1\n").arg(expected.height())), qPrintable(ini));
        QVERIFY2(ini.contains(QString("Left=%1\n").arg(at.x())), qPrintable(ini));
        QVERIFY2(ini.contains(QString("Top=%1\n").arg(at.y())), qPrintable(ini));
    }

    void movedWindowIsSavedWhereItStands() {
        // Moving the window changes no size: the place must be saved all the same.
        MainWindowFixture f;
        TFMain& w = f.Start();
        QVERIFY(f.started);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A move that leaves the size unchanged still has to be saved.
        w.move(w.x() + 37, w.y() + 23);
        const QPoint at = w.pos();
        w.close();
        const QString ini = f.IniText();
        QVERIFY2(ini.contains(QString("Left=%1\n").arg(at.x())), qPrintable(ini));
        QVERIFY2(ini.contains(QString("Top=%1\n").arg(at.y())), qPrintable(ini));
    }

    void newDatabaseIsLogged() {
        MainWindowFixture f;
        TFMain& w = f.Start();
        QVERIFY(f.started);
        const QString line =
            "Создана новая база данных: " +
            QDir::toNativeSeparators(QDir(f.dataDir.path()).filePath("rof2.sqlite"));
        // The first start creates the database and writes its full path to RE3.
        QVERIFY2(w.tsAdvanced->RE3->toPlainText().contains(line),
                 qPrintable(w.tsAdvanced->RE3->toPlainText()));
        w.close();
        f.w.reset();
        // The second start in the same fixture finds the database already there, so no creation
        // line is written.
        TFMain& again = f.Start();
        QVERIFY(f.started);
        QVERIFY(!again.tsAdvanced->RE3->toPlainText().contains("Создана новая база данных"));
    }

    void missingNamedDataFolderEndsTheStart() {
        MainWindowFixture f;
        // A named data folder that does not exist must not be created.
        f.dataPath = QDir(f.dataDir.path()).filePath("not-mounted");
        TFMain& w = f.Start();
        QVERIFY(!f.started);
        QCOMPARE(f.dialogs.boxes.size(), size_t(1));
        QCOMPARE(f.dialogs.boxes[0].text,
                 QString("База данных недоступна!\rПриложение будет закрыто."));
        // The store reports a folder error, and its text says the folder was not found.
        QCOMPARE(w.Store().OpenError(), StoreOpenError::Folder);
        QVERIFY(w.Store().ErrorText().contains("не найдена"));
        QCOMPARE(f.model.exchanges(), 0);
        w.close();
        f.w.reset();
        // The start leaves no folder and no database behind.
        QVERIFY(!QFileInfo::exists(f.dataPath)); // neither the folder nor a database made
    }

    // --- Hints ---
    void toolBarButtonsShowNoMenuHint() {
        // A tool-bar button shares its action with a menu item: hovering it must give
        // its tool tip only, not the menu hint window as well.
        MainWindowFixture f(false);
        TFMain& w = f.Start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TMenuItemHint* h = w.MenuItemHint;
        QWidget* exitButton = w.tlb1->widgetForAction(w.actExit);
        QSignalSpy hovered(w.actExit, &QAction::hovered);
        QTest::mouseMove(exitButton, QPoint(10, 10));
        // mouseMove may not produce a hover on a platform without a pointer, so the enter event is
        // sent by hand.
        if (hovered.isEmpty()) {
            // No pointer on this platform: the button is entered all the same.
            QEnterEvent enter(QPointF(10, 10), QPointF(exitButton->mapTo(&w, QPoint(10, 10))),
                              QPointF(exitButton->mapToGlobal(QPoint(10, 10))));
            QApplication::sendEvent(exitButton, &enter);
        }
        QVERIFY(!hovered.isEmpty()); // the hover the menu also hears
        // The hover reaches the action, yet no menu hint is armed for it.
        QVERIFY(!h->ActiveItem());
        QVERIFY(!h->ShowPending());
        QVERIFY(!h->HidePending());
        // Waits past the hint delay, so a hint armed by mistake would have shown by now.
        QTest::qWait(TMenuItemHint::kHintDelayMs + 100);
        QVERIFY(!h->isVisible());
        // The same item in the open menu has its hint.
        Highlight(w.mmiFile, w.actExit);
        QCOMPARE(h->ActiveItem(), w.actExit);
        QVERIFY(h->ShowPending());
        w.mmiFile->hide(); // closing the menu drops it
        QVERIFY(!h->ActiveItem());
        QVERIFY(!h->ShowPending());
    }

    // The hide pause as stored. Zero and negative values both mean the tip is never hidden early.
    void toolTipsFollowTheHintHidingTime_data() {
        QTest::addColumn<int>("pause");
        QTest::newRow("0: never hidden") << 0;
        QTest::newRow("below 0: never hidden") << -1;
        QTest::newRow("700 ms") << 700;
    }
    void toolTipsFollowTheHintHidingTime() {
        QFETCH(int, pause);
        MainWindowFixture f(false);
        f.WriteIni(QString("[Options]\nHintHidePause=%1\n").arg(pause));
        TFMain& w = f.Start();
        QCOMPARE(w.HintHidePause(), pause);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget* exitButton = w.tlb1->widgetForAction(w.actExit);
        QHelpEvent e(QEvent::ToolTip, QPoint(5, 5), exitButton->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(exitButton, &e);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QString("Выход из программы"));
        // A positive pause: the tip is still up at half the pause and gone within the pause plus 3
        // s.
        if (pause > 0) {
            QTest::qWait(pause / 2);
            QVERIFY(QToolTip::isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), pause + 3000);
        } else {
            // Past the 10 s Qt gives a short tip of its own accord.
            QTest::qWait(10500);
            QVERIFY(QToolTip::isVisible());
            QToolTip::hideText();
        }
    }

    // --- Clearing and the suspension list ---
    void suspensionListAfterClearing_data() {
        QTest::addColumn<bool>("import");
        QTest::newRow("a new import") << true;
        QTest::newRow("the navigator's refresh") << false;
    }
    void suspensionListAfterClearing() {
        QFETCH(bool, import);
        MainWindowFixture f;
        TFMain& w = f.Start({"вертюн"});
        auto items = [&w] {
            QStringList l;
            for (int i = 0; i < w.recordsTab->CombPodvs->count(); ++i)
                l << w.recordsTab->CombPodvs->itemText(i);
            return l;
        };
        QStringList registered;
        // The expected list is the suspension registry in the store, in its own order.
        for (const SuspensionRow& r : w.Store().Suspensions())
            registered << QString::number(*r.nomer);
        QVERIFY(!registered.isEmpty());
        QCOMPARE(items(), registered);

        // Clearing the database, which is only possible in service mode, empties both the records
        // and the suspension list.
        w.actClearDB->trigger();
        QCOMPARE(w.Store().RecordCount(), qint64(0));
        QCOMPARE(items(), QStringList()); // emptied with the records
        if (import) {
            w.actRecRead->trigger();
            QCOMPARE(w.Store().RecordCount(), qint64(f.generatedRecords));
        } else {
            // The navigator's refresh fills the list again from the registry, without any import.
            w.recordsTab->nbRefresh->click();
        }
        QCOMPARE(items(), registered);
        // And the list serves its filter again.
        w.recordsTab->rgFiltPodv->SetItemIndex(2);
        QVERIFY(w.recordsTab->CombPodvs->isEnabled());
        QCOMPARE(w.recordsTab->CombPodvs->currentText(), registered.front());
        if (import)
            QVERIFY(w.recordsTab->RecordCount() > 0);
    }

    // --- Keyboard ---
    void ctrlTabReachesShownPagesOnly_data() {
        QTest::addColumn<bool>("service");
        QTest::addColumn<bool>("graph"); // a suspension filter on
        QTest::newRow("ordinary") << false << false;
        QTest::newRow("ordinary, filter on") << false << true;
        QTest::newRow("service") << true << false;
        QTest::newRow("service, graph shown") << true << true;
    }
    void ctrlTabReachesShownPagesOnly() {
        QFETCH(bool, service);
        QFETCH(bool, graph);
        MainWindowFixture f;
        TFMain& w = f.Start(service ? QStringList{"вертюн"} : QStringList{});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (graph)
            w.recordsTab->rgFiltPodv->SetItemIndex(1);
        QList<QWidget*> shown;
        for (int i = 0; i < w.PC1->count(); ++i)
            if (w.PC1->isTabVisible(i))
                shown << w.PC1->widget(i);
        QCOMPARE(shown.contains(w.tsGraph), service && graph);
        QCOMPARE(shown.contains(w.tsAdvanced), service);
        for (const bool back : {false, true}) {
            w.PC1->setCurrentWidget(w.tsRecords);
            w.dbg3->setFocus();
            QList<QWidget*> visited;
            for (int i = 0; i < shown.size(); ++i) {
                // The key goes to the widget that has focus, or to the tab widget when nothing
                // does.
                QWidget* target = w.focusWidget() ? w.focusWidget() : w.PC1;
                if (back)
                    QTest::keyClick(target, Qt::Key_Backtab,
                                    Qt::ControlModifier | Qt::ShiftModifier);
                else
                    QTest::keyClick(target, Qt::Key_Tab, Qt::ControlModifier);
                visited << w.PC1->currentWidget();
            }
            // Every shown page once, in the tabs' order (backwards for Ctrl+Shift+Tab),
            // and round to the records again.
            QList<QWidget*> expected;
            for (int i = 1; i <= shown.size(); ++i)
                expected << shown[back ? (shown.size() - i) % shown.size() : i % shown.size()];
            QCOMPARE(visited, expected);
        }
        // From inside the editable suspensions grid too, whose Tab moves between cells.
        w.PC1->setCurrentWidget(w.tsPodvs);
        w.tsPodvs->dbgPodvs->setFocus();
        // Ctrl+Tab changes page even from the editable grid, where plain Tab moves between cells.
        QTest::keyClick(w.tsPodvs->dbgPodvs, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w.PC1->currentWidget(), shown[(shown.indexOf(w.tsPodvs) + 1) % shown.size()]);
    }

    void tabLeavesReadOnlyGrids_data() {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("records") << "dbg3" << true;
        QTest::newRow("synchronisation") << "dbgSync" << true;
        QTest::newRow("suspensions, editable") << "dbgPodvs" << false;
    }
    void tabLeavesReadOnlyGrids() {
        QFETCH(QString, grid);
        QFETCH(bool, leaves);
        MainWindowFixture f;
        TFMain& w = f.Start({"вертюн"});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* view = w.findChild<QAbstractItemView*>(grid);
        QVERIFY(view);
        QVERIFY(view->model()->rowCount() > 0 && view->model()->columnCount() > 1);
        // Walks up from the grid to the page that holds it and makes that page current, so the
        // grid is visible and can take focus.
        for (QWidget* page = view; page; page = page->parentWidget())
            if (w.PC1->indexOf(page) >= 0)
                w.PC1->setCurrentWidget(page);
        QVERIFY(view->isVisible());
        for (const bool back : {false, true}) {
            view->setFocus();
            // Starting in column 0 for Tab and column 1 for Shift+Tab gives the editable grid a
            // neighbouring cell in the direction of the key.
            view->setCurrentIndex(view->model()->index(0, back ? 1 : 0));
            QCOMPARE(w.focusWidget(), view);
            if (back)
                QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
            else
                QTest::keyClick(view, Qt::Key_Tab);
            // Focus counts as having left only when it is neither on the view nor on any of its
            // children, so an open editor does not count.
            const bool left = w.focusWidget() != view && !view->isAncestorOf(w.focusWidget());
            QVERIFY2(left == leaves, back ? "Shift+Tab" : "Tab");
            if (!leaves) // moved to the neighbouring cell instead
                QCOMPARE(view->currentIndex().column(), back ? 0 : 1);
        }
    }

    // --- Selection and start order ---
    void selectionFollowsTheRecordThroughAnImport() {
        MainWindowFixture f;
        TFMain& w = f.Start();
        RecordsModel* m = w.recordsTab->model;
        QCOMPARE(m->rowCount(), f.generatedRecords);
        // The ten oldest go (as a trimming does); the import brings them back, so every
        // record after them moves ten rows down.
        QCOMPARE(w.Store().TrimRecords(f.generatedRecords - 10), qint64(10));
        w.recordsTab->nbRefresh->click();
        QCOMPARE(m->rowCount(), f.generatedRecords - 10);
        w.dbg3->setCurrentIndex(m->index(5, 0));
        // The key identifies the selected record independently of its row.
        const RecordsModel::Key key = RecordsModel::KeyOf(m->RowAt(5));
        w.actRecRead->trigger();
        QCOMPARE(w.PanelText(1), QString("Новых записей: 10"));
        QCOMPARE(m->rowCount(), f.generatedRecords);
        const QModelIndex current = w.dbg3->currentIndex();
        QVERIFY(current.isValid());
        // Ten older records come back ahead of it, so row 5 becomes row 15 and still holds the
        // same record.
        QCOMPARE(current.row(), 15);
        QVERIFY(RecordsModel::KeyOf(m->RowAt(current.row())) == key);
    }

    void windowIsShownBeforeTheImportsProgress() {
        MainWindowFixture f; // a logger attached, automatic reading on
        int steps = 0;
        bool windowFirst = false;
        // The hook is installed before the window starts, so the first progress step of the
        // start-up import is seen.
        f.beforeCreate = [&](TFMain& w) {
            w.OnProgressShown = [&](const TFProgress& p) {
                // Only the first step is checked: the main window and the progress window must
                // both already be visible.
                if (steps++ == 0)
                    windowFirst = w.isVisible() && p.isVisible();
            };
        };
        TFMain& w = f.Start();
        QVERIFY(f.started);
        QVERIFY(steps > 0); // the import ran during start-up
        QVERIFY(windowFirst);
        QCOMPARE(w.Store().RecordCount(), qint64(f.generatedRecords));
        w.ShowAsLoaded(); // what the program does after start-up: nothing more
        QVERIFY(w.isVisible());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
