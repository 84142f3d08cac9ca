// The Graph tab over the records tab: "Нет данных" where no point would be drawn, the two
// suspension lists as one selection, the records view following the graph's choice and left
// on its last record, the level selector, and the chart view's hint and zoom.
#include "output/graphseries.h"
#include "viewfixture.h"
#include "views/graphtab.h"
#include "views/graphview.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

using namespace rof2;
using namespace rof2::test;

namespace {

const QDateTime kDay1(QDate(2024, 5, 1), QTime(8, 0));
const QDateTime kDay2(QDate(2024, 5, 2), QTime(8, 0));
const std::nullopt_t N = std::nullopt;

struct GraphFixture : ViewFixture {
    GraphTab graph{tab, options};

    GraphFixture() {
        tab.ServiceMode = true;
        graph.resize(900, 500);
    }
    // The registry's refresh fills both lists.
    void Lists(const std::vector<int>& numbers) {
        tab.FillSuspensionList(numbers);
        graph.FillSuspensionList(numbers);
    }
    // What the user sees: the chart or the status text, never both.
    bool ChartShown() const {
        const bool chart = !graph.Chart1View->isHidden();
        const bool status = !graph.st1->isHidden();
        if (chart == status)
            qWarning("chart and status text both %s", chart ? "shown" : "hidden");
        return chart && !status;
    }
    QStringList LevelItems() const {
        QStringList l;
        for (int i = 0; i < graph.cbbSensNum->count(); ++i)
            l << graph.cbbSensNum->itemText(i);
        return l;
    }
    void ChooseLevel(int index) {
        graph.cbbSensNum->setCurrentIndex(index);
        emit graph.cbbSensNum->activated(index);
    }
    void ChoosePodv(int index) {
        graph.cbbPodvNum->setCurrentIndex(index);
        emit graph.cbbPodvNum->activated(index);
    }
    // The points the chart must hold for a level: the shown records with a value there.
    QList<QPointF> Expected(int level) const {
        QList<QPointF> p;
        for (int row = 0; row < tab.model->rowCount(); ++row) {
            const RecordRow& r = tab.model->RowAt(row);
            const double t = r.t[static_cast<size_t>(level - 1)];
            if (HasValue(t))
                p.append(
                    {double(
                         QDateTime(r.Date(), QTime(0, 0).addSecs(r.seconds)).toMSecsSinceEpoch()),
                     t});
        }
        return p;
    }
};

// Suspension 7 (3 sensors): two records a day apart, the second without its first sensor;
// suspension 9 (2 sensors): first sensors all empty; suspension 12 (4 sensors): one record.
void Rows(GraphFixture& f) {
    f.Podv(7, 3);
    f.Podv(9, 2);
    f.Podv(12, 4);
    f.Add(kDay1, 7, 3, {10.0, 11.0, 12.0});
    f.Add(kDay1.addSecs(600), 9, 2, {N, 4.0});
    f.Add(kDay1.addSecs(1200), 12, 4, {1.0, 2.0, 3.0, 4.0});
    f.Add(kDay2, 7, 3, {N, 11.5, 12.5});
    f.Add(kDay2.addSecs(600), 9, 2, {N, 4.5});
    f.Add(kDay2.addSecs(1200), 7, 3, {10.5, N, 13.0});
    f.Refresh();
    f.Lists({7, 9, 12});
}

} // namespace

class TstGraphTab : public QObject {
    Q_OBJECT
private slots:
    void initialState();
    void plotWhatTheRecordsViewShows_data();
    void plotWhatTheRecordsViewShows();
    void choiceMovesTheRecordsView();
    void currentNumberKeepsItsSuspension();
    void enteringCopiesTheRecordsChoice();
    void levelSelector();
    void setpointFollowsTheOption();
    void pointHintAndZoom();
};

void TstGraphTab::initialState() {
    GraphFixture f;
    QVERIFY(f.graph.st1->isHidden());
    QVERIFY(f.graph.Chart1View->isHidden());
    QCOMPARE(f.graph.st1->text(), QStringLiteral("Нет данных"));
    QCOMPARE(f.graph.st1->font().pixelSize(), 21);
    QCOMPARE(f.graph.cbbPodvNum->property("hint").toString(), QStringLiteral("Выбор № подвески"));
    QCOMPARE(f.LevelItems(), (QStringList{"1", "все уровни"}));
    f.Lists({7, 12});
    QCOMPARE(f.graph.cbbPodvNum->count(), 2);
    QCOMPARE(f.graph.cbbPodvNum->currentText(), QStringLiteral("7"));
    f.Lists({});
    QCOMPARE(f.graph.cbbPodvNum->currentIndex(), -1);
}

void TstGraphTab::plotWhatTheRecordsViewShows_data() {
    QTest::addColumn<int>("podvFilter"); // 1 "текущий №", 2 "указанный №"
    QTest::addColumn<int>("podvIndex");  // in the lists 7, 9, 12
    QTest::addColumn<int>("dateFilter"); // 0 off, 2 "указанная дата" (the last day)
    QTest::addColumn<int>("points");     // on level 1; 0: "Нет данных"

    QTest::newRow("suspension 7, every date") << 2 << 0 << 0 << 2;
    QTest::newRow("suspension 7, the last day") << 2 << 0 << 2 << 1;
    QTest::newRow("first sensors all empty") << 2 << 1 << 0 << 0;
    QTest::newRow("filter leaving no records") << 2 << 2 << 2 << 0;
    QTest::newRow("one record, one point") << 2 << 2 << 0 << 1;
}

void TstGraphTab::plotWhatTheRecordsViewShows() {
    QFETCH(int, podvFilter);
    QFETCH(int, podvIndex);
    QFETCH(int, dateFilter);
    QFETCH(int, points);
    GraphFixture f;
    Rows(f);
    f.tab.rgFiltDate->SetItemIndex(dateFilter);
    f.tab.rgFiltPodv->SetItemIndex(podvFilter);
    f.ChoosePodv(podvIndex);

    QCOMPARE(f.ChartShown(), points > 0);
    QCOMPARE(f.graph.st1->text(), QStringLiteral("Нет данных"));
    if (points == 0) {
        QVERIFY(!f.graph.Chart1->HasPoints());
        return;
    }
    QCOMPARE(f.graph.Chart1->Series(0)->points().size(), points);
    QCOMPARE(f.graph.Chart1->Series(0)->points(), f.Expected(1));
}

void TstGraphTab::choiceMovesTheRecordsView() {
    GraphFixture f;
    Rows(f);
    f.tab.rgFiltPodv->SetItemIndex(2); // "указанный №", 7 chosen
    QCOMPARE(f.tab.RecordCount(), 3);
    f.ChoosePodv(1); // suspension 9
    // The records view shows suspension 9 now, its list says so, and it is on the last row.
    QCOMPARE(f.tab.CombPodvs->currentText(), QStringLiteral("9"));
    QCOMPARE(f.tab.RecordCount(), 2);
    for (int row = 0; row < f.tab.RecordCount(); ++row)
        QCOMPARE(f.tab.model->RowAt(row).podvN, 9);
    QCOMPARE(f.tab.dbg3->currentIndex().row(), f.tab.RecordCount() - 1);
    QVERIFY(!f.ChartShown()); // its first sensors are empty

    f.ChoosePodv(2); // suspension 12
    QCOMPARE(f.tab.RecordCount(), 1);
    QVERIFY(f.ChartShown());
    QCOMPARE(f.graph.Chart1->Series(0)->points(), f.Expected(1));
    QCOMPARE(f.graph.Chart1->Series(0)->points().first().y(), 1.0);
}

void TstGraphTab::currentNumberKeepsItsSuspension() {
    GraphFixture f;
    Rows(f);
    // "текущий №" with suspension 12's record current.
    f.tab.dbg3->setCurrentIndex(f.tab.model->index(2, 0));
    f.tab.rgFiltPodv->SetItemIndex(1);
    QCOMPARE(f.tab.RecordCount(), 1);
    f.ChoosePodv(0); // 7 in the graph's list
    // The line stays suspension 12's; the records view's list still follows the graph.
    QCOMPARE(f.tab.CombPodvs->currentText(), QStringLiteral("7"));
    QCOMPARE(f.graph.DrawnSuspension(), 12);
    QVERIFY(f.ChartShown());
    QCOMPARE(f.graph.Chart1->Series(0)->points(), f.Expected(1));
    QCOMPARE(f.tab.model->RowAt(0).podvN, 12);
    // The levels are suspension 12's four.
    QCOMPARE(f.LevelItems(), (QStringList{"1", "2", "3", "4", "все уровни"}));
}

void TstGraphTab::enteringCopiesTheRecordsChoice() {
    GraphFixture f;
    Rows(f);
    f.tab.rgFiltPodv->SetItemIndex(2);
    f.tab.CombPodvs->setCurrentIndex(2);
    emit f.tab.CombPodvs->activated(2);
    f.graph.cbbPodvNum->setCurrentIndex(0);
    f.graph.show(); // entering the tab
    QVERIFY(QTest::qWaitForWindowExposed(&f.graph));
    QCOMPARE(f.graph.cbbPodvNum->currentText(), QStringLiteral("12"));
    QVERIFY(f.ChartShown());
    QCOMPARE(f.graph.Chart1->Series(0)->points(), f.Expected(1));

    // A list the registry left behind (the records were cleared and the view refilled its
    // own) is made the same again, so that one index means one suspension in both.
    f.graph.hide();
    f.graph.FillSuspensionList({7});
    f.graph.show();
    QCOMPARE(f.graph.cbbPodvNum->count(), f.tab.CombPodvs->count());
    QCOMPARE(f.graph.cbbPodvNum->currentText(), f.tab.CombPodvs->currentText());
}

void TstGraphTab::levelSelector() {
    GraphFixture f;
    Rows(f);
    f.tab.rgFiltPodv->SetItemIndex(2);
    f.ChoosePodv(0); // suspension 7: three levels
    QCOMPARE(f.LevelItems(), (QStringList{"1", "2", "3", "все уровни"}));
    QCOMPARE(f.graph.Level(), 1);
    QVERIFY(f.graph.lstLegend->isHidden());

    for (int level : {2, 3}) {
        f.ChooseLevel(level - 1);
        QCOMPARE(f.graph.Level(), level);
        QCOMPARE(f.graph.Chart1->Lines().size(), size_t(1));
        QCOMPARE(f.graph.Chart1->Series(0)->points(), f.Expected(level));
    }
    f.ChooseLevel(3); // all levels: one line each, named in the legend
    QCOMPARE(f.graph.Level(), kAllLevels);
    QCOMPARE(f.graph.Chart1->Lines().size(), size_t(3));
    for (int level = 1; level <= 3; ++level) {
        QCOMPARE(f.graph.Chart1->Series(level - 1)->points(), f.Expected(level));
        QCOMPARE(f.graph.Chart1->Series(level - 1)->name(),
                 QStringLiteral("уровень %1").arg(level));
    }
    // Named beside the chart, the setpoint first.
    QVERIFY(!f.graph.lstLegend->isHidden());
    QCOMPARE(f.graph.findChildren<QListWidget*>().size(), 1);
    QCOMPARE(f.graph.lstLegend->count(), 4);
    QCOMPARE(f.graph.lstLegend->item(0)->text(), QStringLiteral("Допустимая t, °С"));
    QCOMPARE(f.graph.lstLegend->item(3)->text(), QStringLiteral("уровень 3"));

    // A suspension with fewer levels: its own list; "все уровни" stays chosen.
    f.ChoosePodv(1); // 9: two levels, the first empty
    QCOMPARE(f.LevelItems(), (QStringList{"1", "2", "все уровни"}));
    QCOMPARE(f.graph.Level(), kAllLevels);
    QVERIFY(f.ChartShown());
    QCOMPARE(f.graph.Chart1->Lines().size(), size_t(1));
    QCOMPARE(f.graph.Chart1->Lines()[0].level, 2);
    // A level the next suspension lacks falls back to the first.
    f.ChoosePodv(2); // 12: four levels
    f.ChooseLevel(3);
    QCOMPARE(f.graph.Level(), 4);
    f.ChoosePodv(0); // 7: three
    QCOMPARE(f.graph.Level(), 1);
    QCOMPARE(f.graph.Chart1->Series(0)->points(), f.Expected(1));
}

void TstGraphTab::setpointFollowsTheOption() {
    GraphFixture f;
    Rows(f);
    f.tab.rgFiltPodv->SetItemIndex(2);
    f.ChoosePodv(0);
    f.options.SetSetpoint(12);
    QCOMPARE(f.graph.Chart1->SetpointLine->points().first().y(), 12.0);
    QCOMPARE(f.graph.Chart1->Setpoint(), 12);
}

void TstGraphTab::pointHintAndZoom() {
    GraphFixture f;
    for (int i = 0; i < 24; ++i)
        f.Add(kDay1.addSecs(3600 * i), 7, 1, {5.0 + i % 5});
    f.Podv(7, 1);
    f.Refresh();
    f.Lists({7});
    f.tab.rgFiltPodv->SetItemIndex(2);
    f.graph.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.graph));
    QApplication::processEvents();
    GraphView* v = f.graph.Chart1View;
    GraphChart* c = f.graph.Chart1;
    auto viewPos = [&](const GraphPoint& p) {
        return v->mapFromScene(c->mapToScene(c->PositionOf(p)));
    };

    // The pointer over the sixth reading names it.
    const QPointF sixth = c->Lines()[0].points[5];
    const QPoint at = viewPos({1, sixth.x(), sixth.y()});
    QTest::mouseMove(v->viewport(), at + QPoint(2, 1));
    QCOMPARE(v->HintShown(), QStringLiteral("01.05.2024 13:00\nуровень 1\nt = 5.0 °С"));
    QVERIFY(QToolTip::isVisible());
    // The pointer resting there keeps the hint up (the scene has no item hint to show).
    const QPoint rest = at + QPoint(2, 1);
    QHelpEvent help(QEvent::ToolTip, rest, v->viewport()->mapToGlobal(rest));
    QApplication::sendEvent(v->viewport(), &help);
    QTest::qWait(600); // a tool tip hides a moment after it is told to
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), v->HintShown());
    QTest::mouseMove(v->viewport(), at + QPoint(0, 60));
    QVERIFY(v->HintShown().isEmpty());

    // A drag from the third to the eighth hour shows that stretch of time only.
    const QPointF third = c->Lines()[0].points[2], eighth = c->Lines()[0].points[7];
    const QPoint from = viewPos({1, third.x(), 7.0}), to = viewPos({1, eighth.x(), 7.0});
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(v->viewport(), to);
    QMouseEvent release(QEvent::MouseButtonRelease, to, v->viewport()->mapToGlobal(to),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &release);
    QVERIFY(c->Zoomed());
    QVERIFY(std::abs(c->ShownRange().first - third.x()) < 3 * 60'000);
    QVERIFY(std::abs(c->ShownRange().second - eighth.x()) < 3 * 60'000);
    // A right click goes back to the whole range.
    QTest::mouseClick(v->viewport(), Qt::RightButton, {}, to);
    QVERIFY(!c->Zoomed());
    QCOMPARE(c->ShownRange(), c->FullRange());
}

QTEST_MAIN(TstGraphTab)
#include "tst_graphtab.moc"
