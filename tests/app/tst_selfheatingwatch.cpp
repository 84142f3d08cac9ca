// The self-heating watch in the window: the tab in both modes, and an import of a
// logger whose memory holds a warming spot announcing it in the status bar and in the
// tab's caption.
#include "common/mainwindowfixture.h"
#include "views/selfheatingtab.h"

#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using namespace rof2;
using namespace rof2::test;

class TstSelfHeatingWatch : public QObject {
    Q_OBJECT
private slots:
    void importAnnouncesNewFindings_data() {
        QTest::addColumn<bool>("service");
        QTest::newRow("ordinary mode") << false;
        QTest::newRow("service mode") << true;
    }
    void importAnnouncesNewFindings() {
        QFETCH(bool, service);
        MainWindowFixture f(true, 40);
        // Two days of daily cycles without the warming spot.
        sim::ImageOptions cool;
        cool.records = 40;
        cool.emptyBlocks = 0;
        cool.end = f.now.addSecs(-3600);
        cool.warmingSpot = false;
        sim::GenerateImage(f.model, cool);
        TFMain& w = f.StartWithOptions(service);
        const int tab = w.PC1->indexOf(w.tsSelfHeating);
        QVERIFY(tab >= 0);
        QVERIFY(w.PC1->isTabVisible(tab));
        QVERIFY(w.PC1->isTabEnabled(tab));
        QCOMPARE(w.PC1->tabText(tab), QString("Самосогревание"));
        QLabel* status = w.statusBar()->findChild<QLabel*>("SBSelfHeating");
        QVERIFY(status);

        // An import of cool records: nothing to say.
        w.actRecRead->trigger();
        QCOMPARE(status->text(), QString());
        QCOMPARE(w.PC1->tabText(tab), QString("Самосогревание"));

        // Eight days of five cables every two hours, with the warming spot.
        sim::ImageOptions warm;
        warm.seed = 7;
        warm.records = 480;
        warm.emptyBlocks = 0;
        warm.intervalMinutes = 120;
        warm.end = f.now.addSecs(-600);
        warm.firstRecN = 5000;
        const sim::MeasurementPlan plan(warm);
        sim::GenerateImage(f.model, warm);
        w.actRecRead->trigger();
        QCOMPARE(status->text(), QString("Нагрев: +1"));
        QCOMPARE(status->property("hint").toString(), QString("Самосогревание: новых находок 1"));
        QCOMPARE(w.PC1->tabText(tab), QString("Самосогревание (1)"));
        QCOMPARE(w.tsSelfHeating->grFindings->item(0, 1)->text(),
                 QString::number(plan.WarmingSuspension()));
        // The records view's status panels are as the import left them.
        QCOMPARE(w.PanelText(1), QString("Новых записей: 480"));

        // The same memory again: no new records, no news; the caption keeps the count.
        w.actRecRead->trigger();
        QCOMPARE(status->text(), QString());
        QCOMPARE(w.PC1->tabText(tab), QString("Самосогревание (1)"));
    }
};

QTEST_MAIN(TstSelfHeatingWatch)
#include "tst_selfheatingwatch.moc"
