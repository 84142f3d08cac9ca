// The Graph tab in the main window: shown only in service mode while a suspension filter is
// on, its suspension list filled by the registry after an import, its line drawn from the
// records view's rows on entering, and the records view following its choice.
#include "common/mainwindowfixture.h"
#include "views/graphtab.h"
#include "views/graphview.h"
#include "views/recordsgrid.h"
#include "views/recordstab.h"
#include "views/suspensionstab.h"

#include <QtTest>

using namespace rof2;
using namespace rof2::test;

namespace {

bool GraphTabShown(const TFMain& w) {
    return w.PC1->isTabVisible(w.PC1->indexOf(w.tsGraph));
}

QStringList Items(const QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

} // namespace

class TstGraphWindow : public QObject {
    Q_OBJECT
private slots:
    void visibility_data();
    void visibility();
    void plotAfterImport();
    void importWhileOnScreen();
};

void TstGraphWindow::visibility_data() {
    QTest::addColumn<bool>("service");
    QTest::addColumn<QList<int>>("podvFilters"); // chosen in turn
    QTest::addColumn<QList<bool>>("shown");      // the tab after each
    const QList<int> filters = {1, 0, 2, 1, 0};
    QTest::newRow("ordinary: never") << false << filters << QList<bool>(5, false);
    QTest::newRow("service: while a filter is on")
        << true << filters << QList<bool>{true, false, true, true, false};
}

void TstGraphWindow::visibility() {
    QFETCH(bool, service);
    QFETCH(QList<int>, podvFilters);
    QFETCH(QList<bool>, shown);
    MainWindowFixture f;
    TFMain& w = f.StartWithOptions(service);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!GraphTabShown(w)); // start-up hides it
    for (int i = 0; i < podvFilters.size(); ++i) {
        w.recordsTab->rgFiltPodv->SetItemIndex(podvFilters[i]);
        // The date filter never brings it.
        w.recordsTab->rgFiltDate->SetItemIndex(i % 3);
        QCOMPARE(GraphTabShown(w), shown[i]);
        if (GraphTabShown(w)) {
            // Open it: "отключен" next takes it away, and the window leaves its page.
            w.PC1->setCurrentWidget(w.tsGraph);
            QCOMPARE(w.PC1->currentWidget(), w.tsGraph);
        }
    }
    QVERIFY(w.PC1->currentWidget() != w.tsGraph);
    QVERIFY(!w.tsGraph->isVisible());
}

void TstGraphWindow::plotAfterImport() {
    MainWindowFixture f;
    TFMain& w = f.StartWithOptions(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.actRecReadExecute();
    GraphTab& g = *w.graphTab;
    RecordsTab& r = *w.recordsTab;

    // The registry filled the graph's list as it filled the records view's.
    const std::vector<int> numbers = w.tsPodvs->SuspensionNumbers();
    QVERIFY(numbers.size() >= 3);
    QStringList expected;
    for (int n : numbers)
        expected << QString::number(n);
    QCOMPARE(Items(g.cbbPodvNum), expected);
    QCOMPARE(Items(r.CombPodvs), expected);

    r.rgFiltPodv->SetItemIndex(2);
    r.CombPodvs->setCurrentIndex(1);
    emit r.CombPodvs->activated(1);
    w.PC1->setCurrentWidget(w.tsGraph);
    QCOMPARE(g.cbbPodvNum->currentIndex(), 1);
    QVERIFY(r.RecordCount() > 0);

    // The line: a point per shown record whose first sensor holds a value.
    auto expectedPoints = [&r] {
        QList<QPointF> p;
        for (int row = 0; row < r.RecordCount(); ++row) {
            const RecordRow& rec = r.model->RowAt(row);
            if (HasValue(rec.t[0]))
                p.append({double(QDateTime(rec.Date(), QTime(0, 0).addSecs(rec.seconds))
                                     .toMSecsSinceEpoch()),
                          rec.t[0]});
        }
        return p;
    };
    QVERIFY(!expectedPoints().isEmpty());
    QVERIFY(g.Chart1View->isVisible());
    QVERIFY(!g.st1->isVisible());
    QCOMPARE(g.Chart1->Series(0)->points(), expectedPoints());
    QCOMPARE(r.dbg3->currentIndex().row(), r.RecordCount() - 1);

    // Another suspension in the graph: the Records tab then shows that one's records, from
    // its last one.
    g.cbbPodvNum->setCurrentIndex(2);
    emit g.cbbPodvNum->activated(2);
    w.PC1->setCurrentWidget(w.tsRecords);
    QCOMPARE(r.CombPodvs->currentText(), expected[2]);
    QVERIFY(r.RecordCount() > 0);
    for (int row = 0; row < r.RecordCount(); ++row)
        QCOMPARE(QString::number(r.model->RowAt(row).podvN), expected[2]);
    QCOMPARE(r.dbg3->currentIndex().row(), r.RecordCount() - 1);
    QCOMPARE(w.PanelText(0), r.RecordCountText());
}

void TstGraphWindow::importWhileOnScreen() {
    MainWindowFixture f;
    TFMain& w = f.StartWithOptions(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.recordsTab->rgFiltPodv->SetItemIndex(2);
    w.PC1->setCurrentWidget(w.tsGraph);
    GraphTab& g = *w.graphTab;
    QVERIFY(g.st1->isVisible()); // nothing imported yet
    QCOMPARE(g.st1->text(), QStringLiteral("Нет данных"));

    w.actRecReadExecute();
    QTRY_VERIFY(g.Chart1View->isVisible());
    QVERIFY(!g.st1->isVisible());
    // The first registered suspension, chosen in both lists, and its records drawn.
    QCOMPARE(g.cbbPodvNum->currentIndex(), 0);
    QCOMPARE(w.recordsTab->CombPodvs->currentIndex(), 0);
    int points = 0;
    for (int row = 0; row < w.recordsTab->RecordCount(); ++row)
        points += HasValue(w.recordsTab->model->RowAt(row).t[0]) ? 1 : 0;
    QCOMPARE(int(g.Chart1->Series(0)->points().size()), points);
}

QTEST_MAIN(TstGraphWindow)
#include "tst_graphwindow.moc"
