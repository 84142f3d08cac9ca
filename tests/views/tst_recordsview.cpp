// The records tab as the user sees it: texts, markers and cell colours read from
// the grid drawn offscreen, the sensor columns, the filters with the print action
// and the graph tab, the date list after an import, and the hover hints.
#include "operations/importreader.h"
#include "simulator/loggermodel.h"
#include "simulator/memoryimage.h"
#include "simulator/simulatedbackend.h"
#include "viewfixture.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QSqlQuery>

using namespace rof2;
using namespace rof2::test;

namespace {

const QDateTime kDay1(QDate(2024, 5, 1), QTime(8, 0));
const QDateTime kDay2(QDate(2024, 5, 2), QTime(8, 0));
const std::nullopt_t N = std::nullopt;
const QColor kGridGrey(220, 220, 220);

// Rows of the marker table:
//   0: suspension 5 (registered with 5 sensors), 4 found, levels 50.0 49.99 0.0 -0.01, level 5
//   missing 1: suspension 5, 6 found: 35.0 (at the setpoint) 35.01 20 20 20 21.5 2: suspension 200
//   (not registered), 2 found, both empty
// Suspension 9 (8 sensors, no records) makes eight level columns.
void MarkerRows(ViewFixture& f) {
    f.Podv(5, 5, QStringLiteral("Склад 2"));
    f.Podv(9, 8);
    f.Add(kDay1, 5, 4, {50.0, 49.99, 0.0, -0.01});
    f.Add(kDay1.addSecs(60), 5, 6, {35.0, 35.01, 20, 20, 20, 21.5});
    f.Add(kDay1.addSecs(120), 200, 2, {N, N});
    f.Refresh();
}

QColor Range(const ViewFixture& f, int row) {
    return f.options.Colour(row);
}

} // namespace

class TstRecordsView : public QObject {
    Q_OBJECT
private slots:
    void markers_data();
    void markers();
    void selectionOnlyInLeadingColumns();
    void boldAboveSetpoint();
    void decimalsAndSetpointAtOnce();
    void coloursAtOnceAndReset();
    void sensorColumns();
    void maxTCntClamped();
    void emptyTable();
    void filtersAndPrint();
    void currentNumberDoesNotFollowSelection();
    void graphTabOnlyInServiceMode();
    void todayPastMidnight();
    void dateListAfterImport();
    void hints();
    void hintsSwitch();
    void filterGroupLayout();
    void markerAlwaysFits_data();
    void markerAlwaysFits();
    void selectionKeepsTheRecord_data();
    void selectionKeepsTheRecord();
};

void TstRecordsView::markers_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fill");                 // -1 red, -2 grey, -3 grid, 1..7 range row
    const int c = RecordsModel::ColFirstLevel - 1; // level n is column c + n
    QTest::newRow("4 of 5: count") << 0 << int(RecordsModel::ColSensCnt) << "4 !" << -1;
    QTest::newRow("50.0 row 1") << 0 << c + 1 << "50.0 >" << 1;
    QTest::newRow("49.99 row 2 though shown 50.0") << 0 << c + 2 << "50.0 >" << 2;
    QTest::newRow("0.0 row 6") << 0 << c + 3 << "0.0" << 6;
    QTest::newRow("-0.01 row 7") << 0 << c + 4 << "-0.0" << 7;
    QTest::newRow("missing sensor 5") << 0 << c + 5 << "X" << -1;
    QTest::newRow("level 6 above count") << 0 << c + 6 << "" << -2;
    QTest::newRow("6 of 5: count") << 1 << int(RecordsModel::ColSensCnt) << "6" << -3;
    QTest::newRow("at setpoint") << 1 << c + 1 << "35.0" << 3;
    QTest::newRow("0.01 above setpoint") << 1 << c + 2 << "35.0 >" << 3;
    QTest::newRow("6 of 5: level 6") << 1 << c + 6 << "21.5" << 4;
    QTest::newRow("logger temperature") << 1 << int(RecordsModel::ColTDev) << "20.0" << -3;
    QTest::newRow("unregistered: count") << 2 << int(RecordsModel::ColSensCnt) << "2" << -3;
    QTest::newRow("unregistered: level 1") << 2 << c + 1 << "" << -2;
    QTest::newRow("unregistered: level 2") << 2 << c + 2 << "" << -2;
    QTest::newRow("date") << 2 << int(RecordsModel::ColDateTime) << "01.05.2024 08:02" << -3;
    QTest::newRow("number") << 2 << int(RecordsModel::ColPodvN) << "200" << -3;
}

void TstRecordsView::markers() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(int, fill);
    ViewFixture f;
    MarkerRows(f);
    f.Show();
    f.tab.dbg3->clearSelection(); // selection colours are checked on their own
    QCOMPARE(f.Text(row, column), text);
    QColor want = fill == -1   ? QColor(255, 0, 0)
                  : fill == -2 ? QColor(128, 128, 128)
                  : fill == -3 ? kGridGrey
                               : Range(f, fill);
    QCOMPARE(f.Fill(row, column), want);
}

void TstRecordsView::selectionOnlyInLeadingColumns() {
    ViewFixture f;
    MarkerRows(f);
    f.Show();
    f.tab.dbg3->setCurrentIndex(f.tab.model->index(1, 0)); // whole row 1 selected
    f.tab.setFocus();                                      // the grid has no focus
    const QColor base = QApplication::palette().color(QPalette::Base);
    QCOMPARE(f.Fill(1, RecordsModel::ColDateTime), base);
    QCOMPARE(f.Fill(1, RecordsModel::ColTDev), base);
    QCOMPARE(f.Fill(2, RecordsModel::ColTDev), kGridGrey);
    // The level columns keep their colours; the red count stays red when selected.
    QCOMPARE(f.Fill(1, RecordsModel::ColFirstLevel), Range(f, 3));
    f.tab.dbg3->setCurrentIndex(f.tab.model->index(0, 0));
    QCOMPARE(f.Fill(0, RecordsModel::ColSensCnt), QColor(255, 0, 0));
}

void TstRecordsView::boldAboveSetpoint() {
    ViewFixture f;
    MarkerRows(f);
    f.Show();
    const int c = RecordsModel::ColFirstLevel;
    // Bold text starts 2 pixels in from the corner; centred text leaves the corner empty.
    const QRect corner(2, 2, 4, 12);
    QVERIFY(f.DarkPixels(1, c + 1, corner) > 0); // 35.01
    QCOMPARE(f.DarkPixels(1, c, corner), 0);     // 35.0, at the setpoint
    QVERIFY(f.tab.model->data(f.tab.model->index(1, c + 1), RecordsModel::BoldRole).toBool());
    QVERIFY(!f.tab.model->data(f.tab.model->index(1, c), RecordsModel::BoldRole).toBool());
}

void TstRecordsView::decimalsAndSetpointAtOnce() {
    ViewFixture f;
    MarkerRows(f);
    const int c = RecordsModel::ColFirstLevel;
    f.options.SetDecimals(0);
    QCOMPARE(f.Text(1, c + 1), QStringLiteral("35 >"));
    QCOMPARE(f.Text(1, RecordsModel::ColTDev), QStringLiteral("20"));
    f.options.SetDecimals(2);
    QCOMPARE(f.Text(1, c + 1), QStringLiteral("35.01 >"));
    QCOMPARE(f.Text(0, c + 3), QStringLiteral("-0.01"));
    QCOMPARE(f.Text(0, c), QStringLiteral("50.00 >"));
    // Raising the setpoint above every temperature takes every marker away.
    f.options.SetSetpoint(70);
    for (int row = 0; row < f.tab.model->rowCount(); ++row)
        for (int col = c; col < RecordsModel::kColumnCount; ++col)
            QVERIFY(!f.Text(row, col).contains(QLatin1Char('>')));
    f.options.SetSetpoint(0);
    QCOMPARE(f.Text(0, c + 2), QStringLiteral("0.00"));
    QCOMPARE(f.Text(1, c + 4), QStringLiteral("20.00 >"));
}

void TstRecordsView::coloursAtOnceAndReset() {
    ViewFixture f;
    MarkerRows(f);
    f.Show();
    const int c = RecordsModel::ColFirstLevel;
    f.options.SetColour(2, QColor(10, 20, 30));
    QCOMPARE(f.Fill(0, c + 1), QColor(10, 20, 30));
    f.options.SetColour(6, QColor(40, 50, 60));
    f.options.SetColour(7, QColor(70, 80, 90));
    f.options.SetColour(2, QColor(11, 22, 33));
    QCOMPARE(f.Fill(0, c + 3), QColor(70, 80, 90));
    f.options.ResetColours();
    for (int k = 1; k <= OptionModel::kRanges; ++k)
        QCOMPARE(f.options.Colour(k), OptionModel::DefaultColour(k));
    QCOMPARE(f.Fill(0, c + 1), QColor(252, 171, 37));
    QCOMPARE(f.Fill(0, c + 2), QColor(2, 253, 140));
    QCOMPARE(f.Fill(0, c + 3), QColor(0, 210, 255));
}

void TstRecordsView::sensorColumns() {
    ViewFixture f;
    MarkerRows(f);
    auto shown = [&f] {
        int n = 0;
        for (int col = RecordsModel::ColFirstLevel; col < RecordsModel::kColumnCount; ++col) {
            if (!f.tab.dbg3->isColumnHidden(col)) {
                ++n;
                if (f.tab.dbg3->columnWidth(col) != 38)
                    return -1;
            } else if (f.tab.dbg3->columnWidth(col) != 0) {
                return -1;
            }
        }
        return n;
    };
    QCOMPARE(shown(), 8); // the largest registered count
    QCOMPARE(f.tab.MaxTCnt(), 8);
    bool exc = true;
    f.tab.ExcColsDis = [&exc] { return exc; };
    f.tab.RefreshView();
    QCOMPARE(shown(), 5); // only suspension 5 of the registered ones has records
    // Only rows of an unregistered suspension in view: no level column.
    f.tab.FillSuspensionList({5, 9});
    f.tab.CombPodvs->addItem(QStringLiteral("200"));
    f.tab.CombPodvs->setCurrentIndex(2);
    f.tab.rgFiltPodv->SetItemIndex(2);
    QCOMPARE(f.tab.RecordCount(), 1);
    QCOMPARE(shown(), 0);
    QCOMPARE(f.tab.MaxTCnt(), 0);
    // An empty view leaves the count as it is.
    f.tab.CombPodvs->setCurrentIndex(1);
    f.tab.CombDateChange();
    QCOMPARE(f.tab.RecordCount(), 0);
    QCOMPARE(f.tab.MaxTCnt(), 0);
    exc = false;
    f.tab.rgFiltPodv->SetItemIndex(0);
    QCOMPARE(shown(), 8);
    // The frozen columns never move.
    for (int col = 0; col < RecordsModel::kFrozenColumns; ++col)
        QVERIFY(!f.tab.dbg3->isColumnHidden(col));
}

void TstRecordsView::maxTCntClamped() {
    ViewFixture f;
    f.tab.SetMaxTCnt(30);
    QCOMPARE(f.tab.MaxTCnt(), 24);
    QVERIFY(!f.tab.dbg3->isColumnHidden(RecordsModel::kColumnCount - 1));
    f.tab.SetMaxTCnt(-4);
    QCOMPARE(f.tab.MaxTCnt(), 0);
    QVERIFY(f.tab.dbg3->isColumnHidden(RecordsModel::ColFirstLevel));
    f.tab.SetMaxTCnt(3);
    QVERIFY(!f.tab.dbg3->isColumnHidden(RecordsModel::ColFirstLevel + 2));
    QVERIFY(f.tab.dbg3->isColumnHidden(RecordsModel::ColFirstLevel + 3));
    // An empty table keeps the loaded count through a refresh.
    f.Refresh();
    QCOMPARE(f.tab.MaxTCnt(), 3);
}

void TstRecordsView::emptyTable() {
    ViewFixture f;
    f.Refresh();
    QCOMPARE(f.tab.RecordCountText(), QStringLiteral("Записей: 0"));
    f.tab.rgFiltDate->SetItemIndex(2);
    QVERIFY(!f.tab.CombDate->isEnabled());
    QCOMPARE(f.tab.RecordCount(), 0);
    QVERIFY(!f.actPrint.isEnabled());
    QCOMPARE(f.tab.CombDate->count(), 0);
}

void TstRecordsView::filtersAndPrint() {
    ViewFixture f;
    f.Podv(1, 3);
    f.Podv(2, 3);
    f.Add(kDay1, 1, 3, {1, 2, 3});
    f.Add(kDay1.addSecs(60), 2, 3, {1, 2, 3});
    f.Add(kDay2, 1, 3, {1, 2, 3});
    f.Add(kDay2.addSecs(60), 2, 3, {1, 2, 3});
    f.Add(kDay2.addSecs(120), 2, 3, {1, 2, 3});
    f.Refresh();
    f.tab.FillSuspensionList({1, 2});
    QCOMPARE(f.DateItems(), QStringList({"01.05.2024", "02.05.2024"}));
    QCOMPARE(f.tab.CombDate->currentText(), QStringLiteral("02.05.2024"));
    // Both off: every row, no printing.
    QCOMPARE(f.tab.RecordCount(), 5);
    QVERIFY(!f.actPrint.isEnabled());
    // Today (the clock says 2 May).
    f.tab.rgFiltDate->SetItemIndex(1);
    QCOMPARE(f.tab.RecordCount(), 3);
    QVERIFY(f.actPrint.isEnabled());
    QVERIFY(!f.tab.CombDate->isEnabled());
    // A chosen date.
    f.tab.rgFiltDate->SetItemIndex(2);
    QVERIFY(f.tab.CombDate->isEnabled());
    f.tab.CombDate->setCurrentIndex(0);
    f.tab.CombDateChange();
    QCOMPARE(f.tab.RecordCount(), 2);
    QVERIFY(f.actPrint.isEnabled());
    // With a number as well: that date and that suspension, no printing.
    f.tab.rgFiltPodv->SetItemIndex(2);
    QVERIFY(f.tab.CombPodvs->isEnabled());
    QCOMPARE(f.tab.RecordCount(), 1);
    QCOMPARE(f.tab.model->RowAt(0).podvN, 1);
    QVERIFY(!f.actPrint.isEnabled());
    f.tab.CombPodvs->setCurrentIndex(1);
    f.tab.CombDateChange();
    QCOMPARE(f.tab.RecordCount(), 1);
    QCOMPARE(f.tab.model->RowAt(0).podvN, 2);
    // The number filter off: printing again, the date filter still on.
    f.tab.rgFiltPodv->SetItemIndex(0);
    QVERIFY(!f.tab.CombPodvs->isEnabled());
    QCOMPARE(f.tab.RecordCount(), 2);
    QVERIFY(f.actPrint.isEnabled());
    // Today with no records of today.
    f.now = QDateTime(QDate(2024, 6, 1), QTime(9, 0));
    f.tab.rgFiltDate->SetItemIndex(1);
    QCOMPARE(f.tab.RecordCount(), 0);
    QVERIFY(!f.actPrint.isEnabled());
    // The date filter off: everything, no printing.
    f.tab.rgFiltDate->SetItemIndex(0);
    QCOMPARE(f.tab.RecordCount(), 5);
    QVERIFY(!f.actPrint.isEnabled());
    QVERIFY(!f.tab.CombDate->isEnabled());
    // Every change leaves the last row current.
    QCOMPARE(f.tab.dbg3->currentIndex().row(), 4);
}

void TstRecordsView::currentNumberDoesNotFollowSelection() {
    ViewFixture f;
    f.Add(kDay1, 7, 3, {1, 2, 3});
    f.Add(kDay1.addSecs(60), 8, 3, {1, 2, 3});
    f.Add(kDay1.addSecs(120), 7, 3, {1, 2, 3});
    f.Refresh();
    f.tab.dbg3->setCurrentIndex(f.tab.model->index(1, 0)); // suspension 8
    f.tab.rgFiltPodv->SetItemIndex(1);
    QCOMPARE(f.tab.RecordCount(), 1);
    QCOMPARE(f.tab.Filter().rememberedSuspension, 8);
    // Moving on and refreshing keeps suspension 8.
    f.tab.rgFiltDate->SetItemIndex(2);
    f.tab.CombDateChange();
    f.tab.RefreshView();
    QCOMPARE(f.tab.RecordCount(), 1);
    QCOMPARE(f.tab.model->RowAt(0).podvN, 8);
    // Choosing "текущий №" again with the filter off remembers the row current then.
    f.tab.rgFiltPodv->SetItemIndex(0);
    f.tab.dbg3->setCurrentIndex(f.tab.model->index(0, 0));
    f.tab.rgFiltPodv->SetItemIndex(1);
    QCOMPARE(f.tab.RecordCount(), 2);
}

void TstRecordsView::graphTabOnlyInServiceMode() {
    for (bool service : {false, true}) {
        ViewFixture f;
        f.tab.ServiceMode = service;
        f.Add(kDay1, 7, 3, {1, 2, 3});
        f.Refresh();
        f.tab.FillSuspensionList({7});
        f.tab.rgFiltPodv->SetItemIndex(1);
        f.tab.rgFiltPodv->SetItemIndex(2);
        f.tab.rgFiltPodv->SetItemIndex(0);
        QCOMPARE(f.graphShown, (QList<bool>{service, service, false}));
        // The date filter never touches the graph tab.
        f.tab.rgFiltDate->SetItemIndex(1);
        QCOMPARE(f.graphShown.size(), 3);
    }
}

void TstRecordsView::todayPastMidnight() {
    ViewFixture f;
    f.Add(QDateTime(QDate(2024, 5, 1), QTime(23, 50)), 1, 3, {1, 2, 3});
    f.Add(QDateTime(QDate(2024, 5, 2), QTime(0, 0, 30)), 1, 3, {1, 2, 3});
    f.Add(QDateTime(QDate(2024, 5, 2), QTime(0, 10)), 1, 3, {1, 2, 3});
    f.now = QDateTime(QDate(2024, 5, 1), QTime(23, 59, 59));
    f.Refresh();
    f.tab.rgFiltDate->SetItemIndex(1);
    QCOMPARE(f.tab.RecordCount(), 1);
    f.now = QDateTime(QDate(2024, 5, 2), QTime(0, 1));
    f.tab.RefreshView(); // the next refresh, e.g. showing the tab
    QCOMPARE(f.tab.RecordCount(), 2);
    QCOMPARE(f.tab.model->RowAt(0).seconds, 30);
}

void TstRecordsView::dateListAfterImport() {
    ViewFixture f;
    sim::LoggerModel logger;
    sim::ImageOptions img;
    img.seed = 6;
    img.end = QDateTime(QDate(2024, 3, 10), QTime(18, 0));
    img.records = 200;
    img.intervalMinutes = 180;
    sim::GenerateImage(logger, img);
    sim::SimulatedBackend backend;
    sim::SimulatedDeviceInfo info;
    info.model = &logger;
    backend.AddDevice(info);
    UsbLink link{&backend};
    link.UsbEnabled = true;
    link.UsbOpen();
    QVERIFY(link.Connected);
    RecordWriter writer(f.store);
    ImportReader import(link, writer);
    ImportSettings settings;
    settings.maxRecords = 20440;

    auto storedDates = [&f] {
        QStringList d;
        QSqlQuery q(f.store.Database());
        q.exec(QStringLiteral("SELECT DISTINCT substr(DateTime, 1, 10) FROM ROF2 ORDER BY 1"));
        while (q.next())
            d << QDate::fromString(q.value(0).toString(), QStringLiteral("yyyy-MM-dd"))
                     .toString(QStringLiteral("dd.MM.yyyy"));
        return d;
    };

    QVERIFY(import.Run(settings).newRecords > 0);
    f.Refresh();
    QStringList dates = storedDates();
    QVERIFY(dates.size() > 5);
    QCOMPARE(f.DateItems(), dates);
    QCOMPARE(f.tab.CombDate->currentText(), QStringLiteral("10.03.2024"));

    // A filter on an earlier date; the next import brings later days.
    f.tab.rgFiltDate->SetItemIndex(2);
    f.tab.CombDate->setCurrentIndex(0);
    f.tab.CombDateChange();
    const int firstDayRows = f.tab.RecordCount();
    QVERIFY(firstDayRows > 0);
    img.end = QDateTime(QDate(2024, 3, 14), QTime(6, 0));
    img.firstRecN = 1000;
    logger.ClearMemory();
    sim::GenerateImage(logger, img);
    QVERIFY(import.Run(settings).newRecords > 0);
    // The window's order: the date list on closing the progress window, then the refresh.
    f.tab.FillDateList();
    f.tab.tsRecordsShow();
    dates = storedDates();
    QCOMPARE(f.DateItems(), dates);
    QCOMPARE(f.tab.CombDate->currentText(), QStringLiteral("14.03.2024"));
    QVERIFY(f.tab.CombDate->isEnabled());
    QVERIFY(f.tab.RecordCount() > 0);
    for (int r = 0; r < f.tab.RecordCount(); ++r)
        QCOMPARE(f.tab.model->RowAt(r).Date(), QDate(2024, 3, 14));
}

void TstRecordsView::hints() {
    ViewFixture f;
    f.Podv(7, 3, QStringLiteral("Склад 2 %d%s"));
    f.Add(kDay1, 7, 3, {20.0, N, 25.5}, 20.0);
    f.Add(kDay1.addSecs(60), 40, 1, {-2.5}, N);
    f.Refresh();
    f.Show();
    RecordsGrid* g = f.tab.dbg3;
    auto moveTo = [&](QWidget* part, QPoint p) {
        QTest::mouseMove(part, p);
        QCoreApplication::processEvents();
        return g->HintText();
    };
    const QRect level3 = g->visualRect(f.tab.model->index(0, RecordsModel::ColFirstLevel + 2));
    QCOMPARE(moveTo(g->viewport(), level3.center()),
             QStringLiteral("Подв. № 007,  t ур.3 25.5°C\rразница с tпр. 5.5°C\rСклад 2 %d%s"));
    // Within the same cell nothing is rebuilt.
    const int builds = g->HintBuilds();
    moveTo(g->viewport(), level3.center() + QPoint(3, 2));
    QCOMPARE(g->HintBuilds(), builds);
    const QRect level2 = g->visualRect(f.tab.model->index(0, RecordsModel::ColFirstLevel + 1));
    QCOMPARE(moveTo(g->viewport(), level2.center()),
             QStringLiteral("Подв. № 007, датчик отсутствует\rСклад 2 %d%s"));
    // A frozen column of a row of an unregistered suspension: no comment line.
    const QRect podv = f.tab.dbg3->Frozen()->visualRect(f.tab.model->index(1, 1));
    QCOMPARE(moveTo(g->Frozen()->viewport(), podv.center()), QStringLiteral("Подв. № 040"));
    const QRect lvl1 = g->visualRect(f.tab.model->index(1, RecordsModel::ColFirstLevel));
    QCOMPARE(moveTo(g->viewport(), lvl1.center()), QStringLiteral("Подв. № 040,  t ур.1 -2.5°C"));
    // The title row describes the column.
    QHeaderView* h = g->horizontalHeader();
    QCOMPARE(moveTo(h->viewport(),
                    QPoint(h->sectionViewportPosition(RecordsModel::ColFirstLevel + 2) + 5, 5)),
             QStringLiteral("Температура на уровне 3"));
    QHeaderView* fh = g->Frozen()->horizontalHeader();
    QCOMPARE(moveTo(fh->viewport(),
                    QPoint(fh->sectionViewportPosition(RecordsModel::ColSensCnt) + 5, 5)),
             QStringLiteral("Количество обнаруженных датчиков"));
    // Below the last row: the table itself.
    QCOMPARE(moveTo(g->viewport(), QPoint(level3.center().x(), g->viewport()->height() - 3)),
             QStringLiteral("Таблица замеров температуры"));
    // The row indicator of a data row.
    QCOMPARE(moveTo(g->verticalHeader()->viewport(), QPoint(5, level3.center().y())),
             QStringLiteral("Подв. № 007\rСклад 2 %d%s"));
    // The tool tip shows the same lines.
    QCOMPARE(g->viewport()->toolTip(), QStringLiteral("Подв. № 007\nСклад 2 %d%s"));
}

void TstRecordsView::hintsSwitch() {
    ViewFixture f;
    f.Podv(7, 3);
    f.Add(kDay1, 7, 3, {20.0, 21.0, 25.5});
    f.Refresh();
    f.Show();
    RecordsGrid* g = f.tab.dbg3;
    f.options.settings().setBoolean(SettingKey::HintsEn, false);
    const QRect cell = g->visualRect(f.tab.model->index(0, RecordsModel::ColFirstLevel));
    QTest::mouseMove(g->viewport(), cell.center());
    QCOMPARE(g->HintBuilds(), 0);
    QCOMPARE(g->HintText(), QString());
    f.options.settings().setBoolean(SettingKey::HintsEn, true);
    QTest::mouseMove(g->viewport(), cell.center() + QPoint(1, 0));
    QCOMPARE(g->HintBuilds(), 1);
    QCOMPARE(g->HintText(), QStringLiteral("Подв. № 007,  t ур.1 20.0°C\rразница с tпр. 0.0°C"));
}

void TstRecordsView::filterGroupLayout() {
    ViewFixture f;
    f.Show();
    for (int width : {1000, 1100, 820}) {
        f.tab.resize(width, 520);
        QCoreApplication::processEvents();
        const QRect nav = f.tab.DBNTemper->geometry();
        QCOMPARE(nav.left(), (f.tab.grDB->width() - nav.width()) / 2);
        QCOMPARE(f.tab.rgFiltDate->x(), nav.left());
        QCOMPARE(f.tab.rgFiltPodv->geometry().right(), nav.right());
        for (auto [g, c] : {std::pair{f.tab.rgFiltDate, f.tab.CombDate},
                            std::pair{f.tab.rgFiltPodv, f.tab.CombPodvs}}) {
            QCOMPARE(c->geometry().right(), g->width() - 1 - 2);
            const QRect last = g->Item(2)->geometry();
            QVERIFY(c->geometry().top() <= last.center().y());
            QVERIFY(c->geometry().bottom() >= last.center().y());
        }
    }
    // Hints of the navigator and the filters.
    QCOMPARE(f.tab.nbFirst->property("hint").toString(), QStringLiteral("Первая запись"));
    QCOMPARE(f.tab.nbPrior->property("hint").toString(), QStringLiteral("Предыдущая запись"));
    QCOMPARE(f.tab.nbNext->property("hint").toString(), QStringLiteral("Следующая запись"));
    QCOMPARE(f.tab.nbLast->property("hint").toString(), QStringLiteral("Последняя запись"));
    QCOMPARE(f.tab.nbRefresh->property("hint").toString(), QStringLiteral("Освежить данные"));
    QCOMPARE(f.tab.rgFiltDate->toolTip(), QStringLiteral("Выборка записей по дате"));
    QCOMPARE(f.tab.CombDate->toolTip(), QStringLiteral("Выбор даты фильтра"));
    QCOMPARE(f.tab.rgFiltPodv->toolTip(), QStringLiteral("Выборка записей по № подвески"));
    QCOMPARE(f.tab.CombPodvs->toolTip(), QStringLiteral("Выбор № подвески"));
}

void TstRecordsView::markerAlwaysFits_data() {
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("setpoint");
    QTest::newRow("2 decimals, marker on every value") << 2 << 0;
    QTest::newRow("2 decimals, default setpoint") << 2 << 35;
    QTest::newRow("1 decimal") << 1 << 0;
    QTest::newRow("0 decimals") << 0 << 0;
}

// The over-limit marker is the alarm: every text of a level, " >" in bold included,
// must fit its cell whatever the decimals and the values, and so must the logger's
// own temperature. Columns only widen where the designed 38 pixels cannot hold it.
void TstRecordsView::markerAlwaysFits() {
    QFETCH(int, decimals);
    QFETCH(int, setpoint);
    ViewFixture f;
    f.Podv(5, 6);
    f.Add(kDay1, 5, 6, {12.24, 36.0, 99.99, -0.5, 127.99, -55.25}, -40.75);
    f.Add(kDay1.addSecs(60), 5, 6, {8.0, 100.0, 35.01, 0.01, 9.5, 1.0}, 21.5);
    f.Refresh();
    f.options.SetDecimals(decimals);
    f.options.SetSetpoint(setpoint);
    f.Show();
    if (decimals == 2 && setpoint == 0)
        QCOMPARE(f.Text(0, RecordsModel::ColFirstLevel), QStringLiteral("12.24 >"));
    RecordsGrid* grid = f.tab.dbg3;
    QFont bold = grid->font();
    bold.setBold(true);
    const QFontMetrics normal(grid->font()), heavy(bold);
    for (int row = 0; row < f.tab.model->rowCount(); ++row) {
        for (int column = RecordsModel::ColTDev; column < RecordsModel::ColFirstLevel + 6;
             ++column) {
            const QModelIndex i = f.tab.model->index(row, column);
            const QString text = f.Text(row, column);
            const bool isBold = i.data(RecordsModel::BoldRole).toBool();
            // Bold text starts 2 pixels in; centred text needs its width and a pixel each side.
            const int needed =
                isBold ? 2 + heavy.horizontalAdvance(text) + 1 : normal.horizontalAdvance(text) + 2;
            const int cell = f.CellRect(row, column).width();
            QVERIFY2(cell >= needed, qPrintable(QStringLiteral("\"%1\" in column %2: %3 < %4")
                                                    .arg(text)
                                                    .arg(column)
                                                    .arg(cell)
                                                    .arg(needed)));
            QVERIFY(grid->columnWidth(column) >= 38);
            if (text.endsWith(QStringLiteral(" >")))
                QVERIFY(isBold);
        }
    }
    // Nothing ever gets narrower than designed, and the widths follow the texts back.
    f.options.SetDecimals(1);
    f.options.SetSetpoint(70);
    for (int column = RecordsModel::ColFirstLevel; column < RecordsModel::ColFirstLevel + 4;
         ++column)
        QVERIFY(grid->columnWidth(column) >= 38);
}

void TstRecordsView::selectionKeepsTheRecord_data() {
    QTest::addColumn<int>("selected");       // row selected before the change
    QTest::addColumn<int>("trimTo");         // rows left by trimming the oldest, -1 none
    QTest::addColumn<int>("older");          // older records added before the refresh
    QTest::addColumn<int>("expectedMinute"); // minute of the record selected afterwards
    // Rows 0 to 8 hold the minutes 0, 1, 2, 4, 5, 6, 7, 8 and 9.
    QTest::newRow("older rows trimmed") << 6 << 7 << 0 << 7;
    QTest::newRow("older rows added") << 3 << -1 << 4 << 4;
    QTest::newRow("selected row trimmed: the next by time") << 2 << 6 << 0 << 4;
    QTest::newRow("last row, trimmed and added") << 8 << 3 << 2 << 9;
}

// A refresh (an import, the trimming, the navigator) keeps the selected record by
// its key (DateTime, RecN), not by its position; a record that is gone leaves the
// selection on the row nearest to it in time.
void TstRecordsView::selectionKeepsTheRecord() {
    QFETCH(int, selected);
    QFETCH(int, trimTo);
    QFETCH(int, older);
    QFETCH(int, expectedMinute);
    ViewFixture f;
    f.Podv(5, 1);
    for (int m = 0; m < 10; ++m)
        if (m != 3)
            f.Add(kDay1.addSecs(60 * m), 5, 1, {20.0 + m});
    f.Refresh();
    f.tab.dbg3->setCurrentIndex(f.tab.model->index(selected, 0));
    if (trimTo >= 0)
        QVERIFY(f.store.TrimRecords(trimTo) >= 0);
    for (int i = 0; i < older; ++i)
        f.Add(kDay1.addSecs(-3600 * (i + 1)), 5, 1, {1.0});
    f.tab.nbRefresh->click();
    const QModelIndex current = f.tab.dbg3->currentIndex();
    QVERIFY(current.isValid());
    QCOMPARE(f.tab.model->RowAt(current.row()).Date(), kDay1.date());
    QCOMPARE(f.tab.model->RowAt(current.row()).seconds,
             kDay1.time().msecsSinceStartOfDay() / 1000 + 60 * expectedMinute);
}

QTEST_MAIN(TstRecordsView)
#include "tst_recordsview.moc"
