// After an import the records view follows the rows the import inserted and the
// rows its trimming deleted, without reading the table again; what it then shows
// (rows, order, current row, filters, date list) is what a full read shows.
#include "database/recordwriter.h"
#include "database/rof2store.h"
#include "device/qdevicetime.h"
#include "models/optionmodel.h"
#include "views/recordsgrid.h"
#include "views/recordstab.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace rof2;

namespace {

const QDateTime kStart(QDate(2024, 5, 1), QTime(8, 0));

// Record n: two hours apart from kStart (so twelve to a day) and numbered n, of one of
// three suspensions, levels by number so that rows can be told apart.
RecordBlock Record(int n, int recN = -1) {
    RecordBlock r;
    r.dateTime = ToDeviceDateTime(kStart.addSecs(7200LL * n));
    r.recN = static_cast<uint32_t>(recN < 0 ? 1000 + n : recN);
    r.podvN = 1 + (n % 3 + 3) % 3;
    r.sensCnt = 3 + r.podvN;
    r.tDev = 18.0 + (n % 8) / 4.0;
    for (int i = 0; i < r.StoredLevels(); ++i)
        r.t[static_cast<size_t>(i)] = 10.0 + i + n / 16.0;
    return r;
}

struct Tab {
    OptionModel options;
    QAction actPrint{QStringLiteral("Печать")};
    RecordsTab tab{options};
    explicit Tab(Rof2Store& store) {
        tab.SetStore(&store);
        tab.actPrint = &actPrint;
        tab.ShowGraphTab = [](bool) {};
        tab.Now = [] { return QDateTime(QDate(2024, 5, 3), QTime(12, 0)); };
        tab.resize(1000, 400);
    }
    // Everything the user can see of the rows and the filters.
    QStringList State() const {
        QStringList s;
        for (int r = 0; r < tab.model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < RecordsModel::kColumnCount; ++c)
                cells << tab.model->data(tab.model->index(r, c), Qt::DisplayRole).toString();
            s << cells.join(QLatin1Char('|'));
        }
        QStringList dates;
        for (int i = 0; i < tab.CombDate->count(); ++i)
            dates << tab.CombDate->itemText(i);
        s << QStringLiteral("dates: ") + dates.join(QLatin1Char(' '));
        s << QStringLiteral("chosen date: ") + tab.CombDate->currentText();
        s << QStringLiteral("date filter %1, suspension filter %2 (%3), %4")
                 .arg(tab.rgFiltDate->ItemIndex())
                 .arg(tab.rgFiltPodv->ItemIndex())
                 .arg(tab.CombPodvs->currentText(), tab.RecordCountText());
        const QModelIndex current = tab.dbg3->currentIndex();
        s << QStringLiteral("current: %1").arg(current.isValid() ? s.value(current.row()) : "-");
        s << QStringLiteral("columns: %1").arg(tab.MaxTCnt());
        return s;
    }
};

} // namespace

class TestRecordsImport : public QObject {
    Q_OBJECT
private slots:
    void followsImportAsFullRead_data() {
        QTest::addColumn<QList<int>>("before");    // record numbers in the table
        QTest::addColumn<QList<int>>("imported");  // record numbers the import reads
        QTest::addColumn<int>("maximum");          // rows the trimming leaves
        QTest::addColumn<int>("currentRow");       // chosen before the import; -1 none
        QTest::addColumn<int>("dateFilter");       // rgFiltDate
        QTest::addColumn<int>("suspensionFilter"); // rgFiltPodv (the list's first number)

        QList<int> first;
        for (int n = 0; n < 40; ++n)
            first << n;
        QList<int> next;
        for (int n = 40; n < 52; ++n)
            next << n;
        QList<int> gaps; // every other record, so that old ones can land between
        for (int n = 0; n < 40; n += 2)
            gaps << n;
        QList<int> between;
        for (int n = 1; n < 20; n += 2)
            between << n;

        QTest::newRow("new rows at the end") << first << next << 1000 << 5 << 0 << 0;
        QTest::newRow("at the end, last row current") << first << next << 1000 << 39 << 0 << 0;
        QTest::newRow("no current row") << first << next << 1000 << -1 << 0 << 0;
        QTest::newRow("old dates in the middle") << gaps << between << 1000 << 12 << 0 << 0;
        QTest::newRow("before the first row")
            << gaps << QList<int>{-5, -3, -1} << 1000 << 0 << 0 << 0;
        QTest::newRow("duplicates skipped")
            << first << (QList<int>{10, 11, 38, 39} + next) << 1000 << 20 << 0 << 0;
        QTest::newRow("nothing new") << first << QList<int>{3, 4, 5} << 1000 << 4 << 0 << 0;
        QTest::newRow("trimming deletes shown rows") << first << next << 30 << 20 << 0 << 0;
        QTest::newRow("trimming deletes the current row") << first << next << 30 << 2 << 0 << 0;
        QTest::newRow("trimming deletes new rows") << gaps << between << 20 << 15 << 0 << 0;
        QTest::newRow("trimming deletes a whole day") << first << next << 36 << 30 << 0 << 0;
        QTest::newRow("date filter on") << first << next << 30 << 1 << 2 << 0;
        QTest::newRow("today filter on") << first << next << 1000 << 0 << 1 << 0;
        QTest::newRow("suspension filter on") << gaps << between << 1000 << 3 << 0 << 2;
        QTest::newRow("both filters, old dates") << gaps << between << 25 << 2 << 2 << 1;
        QTest::newRow("into an empty table") << QList<int>{} << next << 1000 << -1 << 0 << 0;
    }
    void followsImportAsFullRead() {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, imported);
        QFETCH(int, maximum);
        QFETCH(int, currentRow);
        QFETCH(int, dateFilter);
        QFETCH(int, suspensionFilter);

        QTemporaryDir dir;
        Rof2Store store;
        QVERIFY2(store.Open(dir.path()), qPrintable(store.ErrorText()));
        {
            RecordWriter writer(store);
            QVERIFY(writer.Begin());
            for (int n : before)
                writer.Store(Record(n));
            QVERIFY(writer.Commit());
        }
        Tab following(store);
        Tab reading(store);
        for (Tab* t : {&following, &reading}) {
            t->tab.FillSuspensionList({1, 2, 3});
            t->tab.FillDateList();
            t->tab.tsRecordsShow();
            if (currentRow >= 0 && currentRow < t->tab.RecordCount())
                t->tab.dbg3->setCurrentIndex(t->tab.model->index(currentRow, 2));
            else
                t->tab.dbg3->setCurrentIndex({});
            t->tab.rgFiltPodv->SetItemIndex(suspensionFilter);
            if (dateFilter == 2)
                t->tab.CombDate->setCurrentIndex(t->tab.CombDate->count() - 2);
            t->tab.rgFiltDate->SetItemIndex(dateFilter);
        }
        QCOMPARE(following.State(), reading.State());

        RecordWriter writer(store);
        QVERIFY(writer.Begin());
        for (int n : imported)
            writer.Store(Record(n));
        QVERIFY(writer.Commit());
        QVERIFY(writer.Trim(maximum) >= 0);
        QVERIFY(!writer.Delta().reRead);

        // The window's order after an import: the date list, then the view.
        following.tab.FillDateList();
        following.tab.ApplyImport(writer.Delta());
        reading.tab.FillDateList();
        reading.tab.tsRecordsShow();
        const QStringList got = following.State();
        const QStringList want = reading.State();
        QCOMPARE(got.size(), want.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            QCOMPARE(got[i], want[i]);
    }

    // A view that is behind the table (it missed a change) reads it whole rather than
    // following the import into a wrong picture.
    void behindTheTableReadsAgain() {
        QTemporaryDir dir;
        Rof2Store store;
        QVERIFY(store.Open(dir.path()));
        Tab t(store);
        t.tab.tsRecordsShow();
        QVERIFY(store.InsertRecord(Record(1)) == Rof2Store::InsertResult::Inserted);
        RecordWriter writer(store);
        QVERIFY(writer.Begin());
        writer.Store(Record(2));
        QVERIFY(writer.Commit());
        t.tab.ApplyImport(writer.Delta());
        QCOMPARE(t.tab.RecordCount(), 2);

        // "Read again" from the writer: the same.
        QVERIFY(store.InsertRecord(Record(3)) == Rof2Store::InsertResult::Inserted);
        RecordDelta again;
        again.reRead = true;
        t.tab.ApplyImport(again);
        QCOMPARE(t.tab.RecordCount(), 3);
    }
};

QTEST_MAIN(TestRecordsImport)
#include "tst_recordsimport.moc"
