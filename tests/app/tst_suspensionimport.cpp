// The Suspensions tab in the real main window while an import runs: an edit under way and
// the import's new and refused suspensions.
#include "common/mainwindowfixture.h"
#include "views/recordstab.h"
#include "views/suspensionstab.h"

#include <QtTest>

using namespace rof2;
using namespace rof2::test;

namespace {

const QString kCaption = QStringLiteral("Сервис для РОФ-2 - Ошибка ввода");

} // namespace

class TestPodvsImport : public QObject {
    Q_OBJECT
private slots:
    // The import raises the sensor count of the suspension whose row the user is
    // editing; saving the row writes only what the user changed.
    void importDuringAnEditKeepsTheRaisedCount_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("description") << int(SuspensionModel::ColComment) << "у ворот"
                                     << "77/8/у ворот";
        QTest::newRow("number") << int(SuspensionModel::ColNomer) << "78"
                                << "78/8/север";
        // What the user typed wins over the import's count.
        QTest::newRow("sensor count") << int(SuspensionModel::ColSensCnt) << "12"
                                      << "77/12/север";
    }

    void importDuringAnEditKeepsTheRaisedCount() {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        MainWindowFixture f(true, 6);
        RecordBlock r;
        r.dateTime = DeviceDateTime{2026, 12, 14, 9, 0, 0, 0};
        r.recN = 9001;
        r.podvN = 77;
        r.sensCnt = 8;
        f.model.SetRecord(6, r);
        f.WriteIni("[Options]\nAutoRead=0\n");
        TFMain& w = f.Start();
        QVERIFY(f.started);
        QVERIFY(w.Store().InsertSuspension({77, 3, QStringLiteral("север")}));
        w.tsPodvs->RefreshSuspensionLists();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.PC1->setCurrentWidget(w.tsPodvs);
        SuspensionModel& m = w.tsPodvs->Model();
        const int row = m.RowOfNomer(77);
        QVERIFY(row >= 0);
        QVERIFY(m.setData(m.index(row, column), typed, Qt::EditRole));
        QCOMPARE(m.GetState(), SuspensionModel::State::Edit);

        w.actRecRead->trigger(); // the logger's record of suspension 77 has 8 sensors
        QCOMPARE(w.Store().FindSuspension(77)->sensCnt, std::optional<int>(8));
        QCOMPARE(w.PC1->currentWidget(), w.tsPodvs);
        QVERIFY(m.Pending()); // the edit goes on

        QTest::mouseClick(w.tsPodvs->DBNPodvs->ButtonAt(DbNavigator::Post), Qt::LeftButton);
        QVERIFY(!m.Pending());
        QVERIFY(f.dialogs.boxes.empty());
        QStringList rows;
        for (const SuspensionRow& s : w.Store().Suspensions())
            if (*s.nomer >= 77)
                rows << QStringLiteral("%1/%2/%3").arg(*s.nomer).arg(*s.sensCnt).arg(s.comment);
        QCOMPARE(rows, QStringList{stored});
        // The grid shows what is stored.
        const int shownRow = m.RowOfNomer(stored.section('/', 0, 0).toInt());
        QCOMPARE(m.index(shownRow, SuspensionModel::ColSensCnt).data().toString(),
                 stored.section('/', 1, 1));
    }

    // The real main window: the import's refusals and new suspensions go through
    // the registry; the tab shows what the import registered.
    void importSavesPassTheRegistry() {
        MainWindowFixture f(true, 6);
        RecordBlock r;
        r.dateTime = DeviceDateTime{2026, 12, 14, 9, 0, 0, 0};
        r.recN = 9001;
        r.podvN = 256; // beyond the table's limit
        r.sensCnt = 4;
        f.model.SetRecord(6, r);
        r.recN = 9002;
        r.podvN = 77;
        r.sensCnt = 0; // no sensors found: a count the table refuses
        f.model.SetRecord(7, r);
        f.WriteIni("[Options]\nAutoRead=0\n");
        TFMain& w = f.Start();
        QVERIFY(f.started);
        QStringList status;
        auto panel = w.tsPodvs->ShowStatus;
        w.tsPodvs->ShowStatus = [&](const QString& t) {
            status << t;
            panel(t);
        };
        w.actRecRead->trigger();

        const QString fix = "\rВведите корректное значение или отмените изменения.";
        QCOMPARE(status, (QStringList{"Номер подвески ", "Количество датчиков "}));
        QCOMPARE(f.dialogs.beeps, 2);
        QCOMPARE(f.dialogs.boxes.size(), size_t(2));
        QCOMPARE(f.dialogs.boxes[0].caption, kCaption);
        QCOMPARE(f.dialogs.boxes[0].text, "Номер подвески не должен быть больше 255!" + fix);
        QCOMPARE(f.dialogs.boxes[1].text, "Количество датчиков не должно быть меньше 1!" + fix);
        QCOMPARE(w.Store().RecordCount(), qint64(8)); // the records are stored all the same

        // The lists follow the registry the import filled.
        QStringList numbers;
        for (const SuspensionRow& s : w.Store().Suspensions())
            numbers << QString::number(*s.nomer);
        QVERIFY(!numbers.isEmpty());
        QVERIFY(!numbers.contains("256") && !numbers.contains("77"));
        QStringList listed;
        for (int i = 0; i < w.recordsTab->CombPodvs->count(); ++i)
            listed << w.recordsTab->CombPodvs->itemText(i);
        QCOMPARE(listed, numbers);
        QCOMPARE(w.recordsTab->CombPodvs->currentIndex(), 0);

        // On the tab: the rows, and the current record's suspension current.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int podvN = w.recordsTab->model->RowAt(w.dbg3->currentIndex().row()).podvN;
        w.PC1->setCurrentWidget(w.tsPodvs);
        SuspensionModel& m = w.tsPodvs->Model();
        QCOMPARE(m.RowCount(), int(numbers.size()));
        const int row = m.RowOfNomer(podvN);
        QVERIFY(row > 0); // not simply the first row
        QCOMPARE(w.tsPodvs->dbgPodvs->currentIndex().row(), row);
        QCOMPARE(m.index(0, 0).data().toString(), QString::asprintf("%03d", numbers[0].toInt()));

        // Half a new row, then another tab: gone without a word.
        QTest::mouseClick(w.tsPodvs->DBNPodvs->ButtonAt(DbNavigator::Insert), Qt::LeftButton);
        m.setData(m.index(m.PendingRow(), 0), "200", Qt::EditRole);
        w.PC1->setCurrentWidget(w.tsTime);
        QVERIFY(!m.Pending());
        QCOMPARE(m.RowCount(), int(numbers.size()));
        QCOMPARE(f.dialogs.boxes.size(), size_t(2));
        QVERIFY(!w.Store().FindSuspension(200));
    }
};

QTEST_MAIN(TestPodvsImport)
#include "tst_suspensionimport.moc"
