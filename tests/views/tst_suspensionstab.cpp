// The Suspensions tab driven as the user drives it: keys into the grid, clicks on
// the navigator, tab switches; the boxes and beeps are answered and counted.
#include "common/fakedialogs.h"
#include "common/mainwindowfixture.h"
#include "models/optionmodel.h"
#include "views/recordsgrid.h"
#include "views/recordstab.h"
#include "views/suspensionstab.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

using namespace rof2;
using namespace rof2::test;

namespace {

// The caption of every box a refused value raises; refusedRowKeepsWhatWasTyped compares it whole,
// so any change to the tab's caption must be made here too.
const QString kCaption = QStringLiteral("Сервис для РОФ-2 - Ошибка ввода");
// The exact question the tab asks before deleting a saved row, compared character for character
// against FakeDialogs::Questions().
const QString kQuestion =
    QStringLiteral("Редактор подвесок|Вы дейтвительно хотите удалить подвеску?");

// The records tab and the Suspensions tab in one window over one store, wired as
// the main window wires them, plus a line edit to take the keyboard away.
struct PodvsFixture {
    // Declared before the store, so the directory exists while the store is open and is removed
    // only after the store is destroyed.
    QTemporaryDir tmp;
    Rof2Store store;
    FakeDialogs dialogs;
    OptionModel options;
    // Owns every widget: pages and elsewhere are its children, and the two tabs get pages as
    // parent through addTab, so the raw pointers below are never deleted by hand.
    QWidget window;
    QTabWidget* pages = nullptr;
    RecordsTab* records = nullptr;
    SuspensionsTab* suspensions = nullptr;
    QLineEdit* elsewhere = nullptr;
    QStringList status;                   // status panel 3, every text put there
    // One entry per call of FillGraphList, so back() is the list the graph was given last.
    std::vector<std::vector<int>> graph;  // what the graph's list was given
    // Empty by default, meaning the records view has no current record; tests set it before
    // ShowPodvs.
    std::optional<int> currentRecordPodv; // the records view's current record

    // The store must open before either tab is built over it, and both tabs must exist before
    // FollowRecords joins them; the callbacks are set before Start so the first fill is already
    // recorded.
    PodvsFixture() {
        // qFatal ends the whole run, not one test: with no store no test can run.
        if (!store.Open(tmp.path()))
            qFatal("store: %s", qPrintable(store.ErrorText()));
        auto* lay = new QVBoxLayout(&window);
        pages = new QTabWidget(&window);
        // Made without a parent; addTab below gives it one.
        records = new RecordsTab(options);
        records->SetStore(&store);
        suspensions = new SuspensionsTab(store, dialogs);
        pages->addTab(records, "&Записи");
        pages->addTab(suspensions, "Подвески");
        elsewhere = new QLineEdit(&window);
        lay->addWidget(pages);
        lay->addWidget(elsewhere);
        suspensions->ShowStatus = [this](const QString& t) { status << t; };
        suspensions->FollowRecords(*records);
        suspensions->FillGraphList = [this](const std::vector<int>& n) { graph.push_back(n); };
        // The test names the records view's current record itself.
        suspensions->CurrentRecordSuspension = [this] { return currentRecordPodv; };
        // A fixed size keeps room below a few grid rows, which titleHintsFollowThePointer needs
        // when it points below the last row.
        window.resize(760, 420);
    }

    // Writes straight into the store, past the tab, so it must come before Start for the lists and
    // the grid to show the row.
    void Podv(int nomer, int sensCnt, const QString& comment = {}) {
        if (!store.InsertSuspension({nomer, sensCnt, comment}))
            qFatal("suspension refused");
    }
    // Start-up: the lists are filled, the records tab is the page shown.
    void Start() {
        // Fills the suspension lists, shows the records page and waits for an active window, since
        // the focus checks and key clicks in the tests need one; a QVERIFY failure here returns
        // from Start only, though the test is still marked failed.
        suspensions->RefreshSuspensionLists();
        records->tsRecordsShow();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    void ShowPodvs() {
        // Switching the page is what the tab reacts to; focus then goes to the grid, and
        // processEvents delivers the page and focus events before the test goes on.
        pages->setCurrentWidget(suspensions);
        suspensions->dbgPodvs->setFocus();
        QCoreApplication::processEvents();
    }
    SuspensionGrid* Grid() const { return suspensions->dbgPodvs; }
    SuspensionModel& Model() const { return suspensions->Model(); }

    // Keys go where the keyboard is: the grid or its open cell editor.
    QWidget* KeyTarget() const {
        // The open cell editor is a child of the grid, so keys go to it while it has focus; if
        // focus is anywhere else, elsewhere included, keys still go to the grid.
        QWidget* f = QApplication::focusWidget();
        return f && (f == Grid() || Grid()->isAncestorOf(f)) ? f : Grid();
    }
    void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(KeyTarget(), k, m);
    }
    void Type(const QString& text) {
        for (QChar c : text) {
            // ASCII goes through QTest::keyClicks; anything else is sent as a press and release
            // that carry the text with Qt::Key_unknown.
            if (c.unicode() < 128) {
                QTest::keyClicks(KeyTarget(), QString(c));
                continue;
            }
            // QTest types ASCII only; a Cyrillic letter comes as its text.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            // KeyTarget is asked again for each event because the first key may open an editor
            // that takes the focus.
            QApplication::sendEvent(KeyTarget(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(KeyTarget(), &release);
        }
    }
    // Types the three cells of the current row, Tab between them.
    void TypeRow(const QString& nomer, const QString& sensCnt, const QString& comment = {}) {
        Type(nomer);
        Key(Qt::Key_Tab);
        // Typing an empty string would leave the old count in place when an existing row is
        // edited, so Delete clears the cell instead.
        if (sensCnt.isEmpty())
            Key(Qt::Key_Delete); // the editor may not be open: clear the cell
        else
            Type(sensCnt);
        Key(Qt::Key_Tab);
        Type(comment);
    }
    void Click(DbNavigator::Button b) {
        // A real mouse click on the button, so the focus change a click causes is part of what is
        // tested.
        QTest::mouseClick(suspensions->DBNPodvs->ButtonAt(b), Qt::LeftButton);
    }

    QString Cell(int row, int column) const {
        // DisplayRole, so numbers come back as shown, e.g. 5 as "005".
        return Model().index(row, column).data(Qt::DisplayRole).toString();
    }
    QStringList ListItems(QComboBox* c) const {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    QStringList Stored() {
        QStringList out;
        // Reads the store, not the model; nomer and sensCnt are dereferenced, so every stored row
        // must have both, e.g. 12, 3 and an empty comment give "12/3/".
        for (const SuspensionRow& r : store.Suspensions())
            out << QStringLiteral("%1/%2/%3").arg(*r.nomer).arg(*r.sensCnt).arg(r.comment);
        return out;
    }
};

} // namespace

// QTEST_MAIN runs the private slots in order; each test builds its own fixture, so no store or
// widget state passes from one test to the next.
class TestPodvsTab : public QObject {
    Q_OBJECT
private slots:
    void refusedRowKeepsWhatWasTyped_data() {
        QTest::addColumn<bool>("editExisting"); // change row 7 instead of adding a row
        QTest::addColumn<bool>("byLeavingRow"); // Up arrow instead of the save button
        QTest::addColumn<QString>("nomer");
        QTest::addColumn<QString>("sensCnt");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("shownNomer");

        // Messages are joined by "\r"; a wrong value ends with fix, a missing one with give.
        const QString fix = "\rВведите корректное значение или отмените изменения.";
        const QString give = "\rВведите значение или отмените изменения.";
        const QString number = "Номер подвески ", count = "Количество датчиков ";
        const QString dup = "Подвеска с таким номером уже существует!" + fix;
        // The test has stored number 5 already, so typing 5 for a new row repeats it; the shown
        // number keeps the three-digit form.
        QTest::newRow("duplicate number") << false << false << "5"
                                          << "8" << number << dup << "005";
        // Row 7 is changed to 5, and leaving it by Up is refused the same way as the save button.
        QTest::newRow("duplicate by editing") << true << true << "5"
                                              << "8" << number << dup << "005";
        QTest::newRow("number 0") << false << true << "0"
                                  << "8" << number << number + "не должен быть меньше 1!" + fix
                                  << "000";
        QTest::newRow("number 256")
            << false << false << "256"
            << "8" << number << number + "не должен быть больше 255!" + fix << "256";
        // An empty number is shown empty, not as "000".
        QTest::newRow("number empty")
            << false << false << ""
            << "8" << number << number + "должен иметь значение!" + give << "";
        QTest::newRow("30 sensors")
            << false << false << "9"
            << "30" << count << count + "не должно быть больше 24!" + fix << "009";
        QTest::newRow("30 sensors by editing")
            << true << false << "7"
            << "30" << count << count + "не должно быть больше 24!" + fix << "007";
        QTest::newRow("0 sensors")
            << false << true << "9"
            << "0" << count << count + "не должно быть меньше 1!" + fix << "009";
        QTest::newRow("sensor count empty")
            << false << true << "9"
            << "" << count << count + "должно иметь значение!" + give << "009";
    }
    void refusedRowKeepsWhatWasTyped() {
        QFETCH(bool, editExisting);
        QFETCH(bool, byLeavingRow);
        QFETCH(QString, nomer);
        QFETCH(QString, sensCnt);
        QFETCH(QString, status);
        QFETCH(QString, box);
        QFETCH(QString, shownNomer);

        // Two rows, 5 and 7, give the duplicate to collide with and the existing row to edit.
        PodvsFixture f;
        f.Podv(5, 6, "Склад 1");
        f.Podv(7, 4);
        f.Start();
        f.ShowPodvs();
        const QStringList before = f.Stored();
        int row = 0;
        if (editExisting) {
            // Row found by number, then made current at column 0 so typing starts in the number
            // cell.
            row = f.Model().RowOfNomer(7);
            QVERIFY(f.Grid()->GoToRow(row));
            f.Grid()->setCurrentIndex(f.Model().index(row, 0));
        } else {
            // Last then Down appends a new row; the two stored rows hold indexes 0 and 1, so the
            // new one is 2.
            f.Click(DbNavigator::Last);
            f.Key(Qt::Key_Down); // a new row at the end
            row = 2;
            QCOMPARE(f.Model().GetState(), SuspensionModel::State::Insert);
            QCOMPARE(f.Model().PendingRow(), row);
        }
        // The comment is typed too, to check that a refusal keeps every cell as entered.
        f.TypeRow(nomer, sensCnt, "как набрано");
        if (byLeavingRow) {
            // Up from the open editor commits the cell and then tries to leave the row, which is
            // what triggers the check.
            f.Key(Qt::Key_Up); // straight out of the open cell editor
        } else {
            f.Click(DbNavigator::Post);
        }

        // Either path must give exactly one beep, one status text and one box.
        QCOMPARE(f.dialogs.beeps, 1);
        QCOMPARE(f.status, QStringList{status});
        QCOMPARE(f.dialogs.boxes.size(), size_t(1));
        QCOMPARE(f.dialogs.boxes[0].caption, kCaption);
        QCOMPARE(f.dialogs.boxes[0].text, box);
        QCOMPARE(f.dialogs.boxes[0].icon, DialogService::Icon::Warning);
        // Nothing written; the row still in editing, on screen as typed.
        QCOMPARE(f.Stored(), before);
        QVERIFY(f.Model().Pending());
        QCOMPARE(f.Model().PendingRow(), row);
        QCOMPARE(f.Grid()->currentIndex().row(), row);
        QCOMPARE(f.Cell(row, SuspensionModel::ColNomer), shownNomer);
        QCOMPARE(f.Cell(row, SuspensionModel::ColSensCnt), sensCnt);
        QCOMPARE(f.Cell(row, SuspensionModel::ColComment), QString("как набрано"));
        // Post still enabled means the row is still pending, not dropped.
        QVERIFY(f.suspensions->DBNPodvs->ButtonAt(DbNavigator::Post)->isEnabled());

        // The user corrects the value and saves: one row more or one row changed.
        f.Grid()->setCurrentIndex(f.Model().index(row, SuspensionModel::ColNomer));
        // The corrected values go through setData directly rather than the keyboard.
        f.Model().setData(f.Model().index(row, SuspensionModel::ColNomer), "12", Qt::EditRole);
        f.Model().setData(f.Model().index(row, SuspensionModel::ColSensCnt), "3", Qt::EditRole);
        f.Click(DbNavigator::Post);
        QCOMPARE(f.dialogs.boxes.size(), size_t(1));
        QVERIFY(!f.Model().Pending());
        QVERIFY(f.Stored().contains("12/3/как набрано"));
        // Editing replaces 7 and leaves two rows; adding gives three.
        QCOMPARE(f.Stored().size(), editExisting ? 2 : 3);
    }

    void numberShownWithThreeDigitsAndListedPlain() {
        PodvsFixture f;
        f.Podv(12, 6);
        f.Start();
        f.ShowPodvs();
        // Insert puts the new row before current row 0, so it becomes row 0.
        f.Click(DbNavigator::Insert); // before the current row
        QCOMPARE(f.Model().PendingRow(), 0);
        f.TypeRow("7", "5", "у ворот");
        // Enter acts like Tab: from the last cell on to the next row, which saves this one.
        f.Key(Qt::Key_Return);
        QVERIFY(f.dialogs.boxes.empty());
        QVERIFY(!f.Model().Pending());
        // The store lists 7 before 12 although 12 was stored first.
        QCOMPARE(f.Stored(), (QStringList{"7/5/у ворот", "12/6/"}));
        QCOMPARE(f.Cell(0, SuspensionModel::ColNomer), QString("007"));
        QCOMPARE(f.Cell(1, SuspensionModel::ColNomer), QString("012"));
        // After the save the cursor stands on the next row, which now holds 12.
        QCOMPARE(f.Grid()->currentIndex(), f.Model().index(1, 0));
        // The records view's list and the graph's, first entry selected.
        QCOMPARE(f.ListItems(f.records->CombPodvs), (QStringList{"7", "12"}));
        QCOMPARE(f.records->CombPodvs->currentText(), QString("7"));
        QCOMPARE(f.graph.back(), (std::vector<int>{7, 12}));
        // The cell editor offers the number as typed, without the zeros.
        QCOMPARE(f.Model().index(0, 0).data(Qt::EditRole).toString(), QString("7"));
    }

    void deletingAsksAndLeavesRecords_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void deletingAsksAndLeavesRecords() {
        QFETCH(bool, yes);
        PodvsFixture f;
        f.Podv(12, 3);
        RecordBlock r;
        // A record for suspension 12, to show deletion from the registry leaves records alone.
        r.dateTime = DeviceDateTime{2024, 5, 2, 10, 0, 0, 0};
        r.recN = 1;
        r.podvN = 12;
        r.sensCnt = 3;
        QCOMPARE(f.store.InsertRecord(r), Rof2Store::InsertResult::Inserted);
        f.Start();
        QCOMPARE(f.ListItems(f.records->CombPodvs), QStringList{"12"});
        f.ShowPodvs();
        // FakeDialogs answers the delete question with this value.
        f.dialogs.answer = yes;
        f.Click(DbNavigator::Delete);
        QCOMPARE(f.dialogs.Questions(), QStringList{kQuestion});
        QVERIFY(f.dialogs.boxes.empty());
        // Checked in both branches: the record count stays 1 whether the suspension is deleted or
        // not.
        QCOMPARE(f.store.RecordCount(), qint64(1)); // records are never touched
        if (yes) {
            QVERIFY(f.Stored().isEmpty());
            QCOMPARE(f.Model().RowCount(), 0);
            QCOMPARE(f.records->CombPodvs->count(), 0);
            QVERIFY(f.graph.back().empty());
        } else {
            QCOMPARE(f.Stored(), QStringList{"12/3/"});
            QCOMPARE(f.ListItems(f.records->CombPodvs), QStringList{"12"});
        }
        // The grid has the focus again after the question, whatever the answer.
        QVERIFY(f.Grid()->hasFocus());
    }

    void deletingAnUnsavedRowAsksNothing() {
        PodvsFixture f;
        f.Podv(4, 3);
        f.Start();
        f.ShowPodvs();
        f.Click(DbNavigator::Insert);
        // Typing makes the inserted row pending, yet Delete drops it without a question since it
        // was never saved.
        f.Type("9");
        f.Click(DbNavigator::Delete);
        QVERIFY(f.dialogs.Questions().isEmpty());
        QCOMPARE(f.Model().RowCount(), 1);
        QCOMPARE(f.Stored(), QStringList{"4/3/"});
    }

    void leavingTheTabDropsTheChange_data() {
        QTest::addColumn<bool>("insert");
        QTest::addColumn<bool>("editorOpen"); // still typing in a cell when the tab changes
        QTest::newRow("new row, typing") << true << true;
        QTest::newRow("new row, cells written") << true << false;
        QTest::newRow("changed row") << false << false;
    }
    void leavingTheTabDropsTheChange() {
        QFETCH(bool, insert);
        QFETCH(bool, editorOpen);
        PodvsFixture f;
        f.Podv(4, 3, "старое");
        f.Start();
        f.ShowPodvs();
        // Without Insert, the typed 9 replaces number 4 of the current row.
        if (insert)
            f.Click(DbNavigator::Insert);
        f.Type("9");
        // Tab, 8, Tab write the number and count into the model without saving; otherwise the
        // editor is still open when the page changes.
        if (!editorOpen) {
            f.Key(Qt::Key_Tab);
            f.Type("8");
            f.Key(Qt::Key_Tab);
        }
        QVERIFY(f.Model().Pending());
        // Leaving the page must discard the change silently: no beep, box or question.
        f.pages->setCurrentWidget(f.records);
        QCoreApplication::processEvents();

        QVERIFY(!f.Model().Pending());
        QCOMPARE(f.dialogs.beeps, 0);
        QVERIFY(f.dialogs.boxes.empty());
        QVERIFY(f.dialogs.Questions().isEmpty());
        QCOMPARE(f.Stored(), QStringList{"4/3/старое"});
        f.ShowPodvs();
        // Back on the page, the grid shows the stored row, not what was typed.
        QCOMPARE(f.Model().RowCount(), 1);
        QCOMPARE(f.Cell(0, SuspensionModel::ColNomer), QString("004"));
        QCOMPARE(f.Cell(0, SuspensionModel::ColSensCnt), QString("3"));
    }

    void untouchedNewRowGoesWithTheKeyboard_data() {
        QTest::addColumn<bool>("typed");
        QTest::newRow("untouched") << false;
        QTest::newRow("typed") << true;
    }
    void untouchedNewRowGoesWithTheKeyboard() {
        QFETCH(bool, typed);
        PodvsFixture f;
        f.Podv(4, 3);
        f.Start();
        f.ShowPodvs();
        f.Click(DbNavigator::Insert);
        if (typed)
            f.Type("6");
        // Focus leaving the grid drops a new row nobody typed in; a typed one stays pending, and
        // no box is shown in either case.
        f.elsewhere->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(f.Model().RowCount(), typed ? 2 : 1);
        QCOMPARE(f.Model().Pending(), typed);
        QVERIFY(f.dialogs.boxes.empty());
    }

    void movingOffAnUntouchedNewRowDropsIt() {
        PodvsFixture f;
        f.Podv(4, 3);
        f.Podv(8, 3);
        f.Start();
        f.ShowPodvs();
        f.Click(DbNavigator::Last);
        // Last makes the final row current before Insert adds a third row.
        f.Click(DbNavigator::Insert);
        QCOMPARE(f.Model().RowCount(), 3);
        // Moving away without typing drops the new row, and the cursor lands on row 0.
        f.Key(Qt::Key_Up);
        QCOMPARE(f.Model().RowCount(), 2);
        QVERIFY(!f.Model().Pending());
        QCOMPARE(f.Grid()->currentIndex().row(), 0);
        QVERIFY(f.dialogs.boxes.empty());
    }

    void savingByLeavingTheRowGoesWhereTheUserAimed() {
        PodvsFixture f;
        f.Podv(2, 3);
        f.Podv(5, 3);
        f.Podv(9, 3);
        f.Start();
        f.ShowPodvs();
        // Row "002" becomes 7, which sorts after 5; Down still lands on "005".
        f.Type("7");
        f.Key(Qt::Key_Down); // from the open cell editor
        QVERIFY(f.dialogs.boxes.empty());
        QCOMPARE(f.Stored(), (QStringList{"5/3/", "7/3/", "9/3/"}));
        // After the save 005 sorts first, so the row is checked by its text, not by the index Down
        // led from.
        QCOMPARE(f.Cell(f.Grid()->currentIndex().row(), 0), QString("005"));
    }

    void commentStoredAndShownUnchanged() {
        // Quotes, a semicolon and %-sequences such as %d and %1, which a formatting call could
        // alter; the comment must be stored and shown exactly as typed.
        const QString comment = QStringLiteral("Склад \"Север\"; 'ряд' 5; 100% влажн. %d %s %1");
        PodvsFixture f;
        f.Start();
        f.ShowPodvs();
        // Down in an empty grid opens the first new row.
        f.Key(Qt::Key_Down); // the first row of an empty registry
        QCOMPARE(f.Model().GetState(), SuspensionModel::State::Insert);
        f.TypeRow("3", "4", comment);
        f.Click(DbNavigator::Post);
        QVERIFY(f.dialogs.boxes.empty());
        // FindSuspension is read from the store, so this checks what was written, not just the
        // model.
        QCOMPARE(f.store.FindSuspension(3)->comment, comment);
        QCOMPARE(f.Cell(0, SuspensionModel::ColComment), comment);
        // And read back after a restart of the tab.
        f.pages->setCurrentWidget(f.records);
        f.ShowPodvs();
        QCOMPARE(f.Cell(0, SuspensionModel::ColComment), comment);
    }

    void recordMarkersFollowTheRegistry() {
        PodvsFixture f;
        f.Podv(5, 4);
        RecordBlock r;
        r.dateTime = DeviceDateTime{2026, 12, 14, 9, 0, 0, 0};
        r.recN = 1;
        r.podvN = 5;
        r.sensCnt = 4;
        for (int i = 0; i < 4; ++i)
            r.t[static_cast<size_t>(i)] = 10.0 + i;
        // One record of suspension 5 with four readings, matching the four sensors it is
        // registered with.
        QCOMPARE(f.store.InsertRecord(r), Rof2Store::InsertResult::Inserted);
        f.Start();
        RecordsModel& rm = *f.records->model;
        // Registered count and read count agree, so the count shows without a mark.
        QCOMPARE(rm.index(0, RecordsModel::ColSensCnt).data().toString(), QString("4"));

        // The cable is registered with five sensors after all: four found is a fault now.
        f.ShowPodvs();
        // Column 1 is the sensor count; the registry now says five.
        f.Model().setData(f.Model().index(0, 1), "5", Qt::EditRole);
        f.Click(DbNavigator::Post);
        QCOMPARE(f.Stored(), QStringList{"5/5/"});
        // The records view follows at once: the count gets " !" and the fifth level's cell, index
        // ColFirstLevel + 4, shows "X".
        QCOMPARE(rm.index(0, RecordsModel::ColSensCnt).data().toString(), QString("4 !"));
        QCOMPARE(rm.index(0, RecordsModel::ColFirstLevel + 4).data().toString(), QString("X"));

        // Deleted from the registry: an unregistered suspension shows no marks.
        f.dialogs.answer = true;
        // The answer is set to yes first, so Delete removes the row from the registry.
        f.Click(DbNavigator::Delete);
        QVERIFY(f.Stored().isEmpty());
        QCOMPARE(rm.index(0, RecordsModel::ColSensCnt).data().toString(), QString("4"));
        QCOMPARE(rm.index(0, RecordsModel::ColFirstLevel + 4).data().toString(), QString());
    }

    void commentIsCutAt128Characters() {
        PodvsFixture f;
        f.Podv(3, 4);
        f.Start();
        f.ShowPodvs();
        // 200 characters go in through setData, past any length limit of the cell editor.
        f.Model().setData(f.Model().index(0, SuspensionModel::ColComment), QString(200, 'x'),
                          Qt::EditRole);
        f.Click(DbNavigator::Post);
        // Cutting to 128 is silent: no box is raised.
        QVERIFY(f.dialogs.boxes.empty());
        QCOMPARE(f.store.FindSuspension(3)->comment, QString(128, 'x'));
    }

    void showingTheTabGoesToTheCurrentRecordsSuspension() {
        PodvsFixture f;
        // Numbers 1, 4, 8 and 30, so 8 is at row 2.
        for (int n : {1, 4, 8, 30})
            f.Podv(n, 3);
        f.Start();
        f.currentRecordPodv = 8;
        f.ShowPodvs();
        QCOMPARE(f.Grid()->currentIndex().row(), 2);
        // The indicator column marks the current row with "▶".
        QCOMPARE(f.Model().Indicator(2), QString("▶"));
        // An unregistered number leaves the grid where it was.
        f.pages->setCurrentWidget(f.records);
        // 99 is not registered, so the grid stays on row 2.
        f.currentRecordPodv = 99;
        f.ShowPodvs();
        QCOMPARE(f.Grid()->currentIndex().row(), 2);
    }

    void navigatorHintsStatesAndFocus() {
        const QStringList hints = {"Первая подвеска",        "Предыдущая  подвеска",
                                   "Следующая  подвеска",    "Последняя  подвеска",
                                   "Добавить  подвеску",     "Удалить подвеску",
                                   "Редактировать подвеску", "Применить изменения",
                                   "Отменить изменения",     "Освежить данные"};
        PodvsFixture f;
        f.Podv(1, 3);
        f.Podv(2, 3);
        f.Start();
        f.ShowPodvs();
        auto* nav = f.suspensions->DBNPodvs;
        // The Button enum is walked by index, so the hints list must be in the enum's order.
        for (int i = 0; i < DbNavigator::kButtonCount; ++i)
            QCOMPARE(nav->ButtonAt(DbNavigator::Button(i))->property("hint").toString(), hints[i]);
        auto enabled = [nav](DbNavigator::Button b) { return nav->ButtonAt(b)->isEnabled(); };
        // With the first of two rows current, First is off and Last on; with nothing pending Post
        // and Cancel are off.
        QVERIFY(!enabled(DbNavigator::First) && enabled(DbNavigator::Last));
        QVERIFY(!enabled(DbNavigator::Post) && !enabled(DbNavigator::Cancel));

        // Focus is moved away before each click; every one of these buttons must give it back to
        // the grid, and the failure message names the button.
        for (DbNavigator::Button b : {DbNavigator::Next, DbNavigator::Edit, DbNavigator::Cancel,
                                      DbNavigator::Refresh, DbNavigator::First}) {
            f.elsewhere->setFocus();
            f.Click(b);
            QVERIFY2(f.Grid()->hasFocus(), qPrintable(QString::number(b)));
        }
        // After the loop First has made row 0 current; Edit makes it pending, turning on Post and
        // Cancel, turning off Edit, and marking the row "I".
        f.Click(DbNavigator::Edit);
        QVERIFY(enabled(DbNavigator::Post) && enabled(DbNavigator::Cancel));
        QVERIFY(!enabled(DbNavigator::Edit));
        QCOMPARE(f.Model().Indicator(0), QString("I"));
        f.Click(DbNavigator::Cancel);
        QVERIFY(!f.Model().Pending());
    }

    void titleHintsFollowThePointer() {
        PodvsFixture f;
        f.Podv(1, 3);
        f.Start();
        f.ShowPodvs();
        SuspensionGrid* g = f.Grid();
        QCOMPARE(g->Hint(), SuspensionGrid::StandingHint());
        // The standing hint is three lines joined by "\r\n".
        QVERIFY(g->Hint().count("\r\n") == 2);
        QHeaderView* h = g->horizontalHeader();
        const int y = h->height() / 2;
        // PointerMoved is called directly with exact positions instead of sending mouse events.
        auto over = [&](QWidget* part, QPoint p) { g->PointerMoved(part, p); };
        // Five pixels into section 1 at half the header's height, i.e. over the sensor count
        // title.
        over(h->viewport(), {h->sectionPosition(1) + 5, y});
        QCOMPARE(g->Hint(), QString("Количество датчиков в исправной подвеске.\r"
                                    "Обязательно должно иметь значение!\rДиапазон: от 1 до 24."));
        QVERIFY(QToolTip::isVisible()); // shown at once
        // Down into the data rows: the title's hint stays.
        over(g->viewport(), g->visualRect(f.Model().index(0, 1)).center());
        QCOMPARE(g->LastCell(), QPoint(2, 1));
        QVERIFY(g->Hint().startsWith("Количество датчиков"));
        over(h->viewport(), {h->sectionPosition(0) + 5, y});
        QVERIFY(g->Hint().startsWith("Заводской номер подвески.\r"));
        // Three pixels above the viewport's bottom, below the only row, gives the general hint.
        over(g->viewport(), {5, g->viewport()->height() - 3}); // below the last row
        QCOMPARE(g->Hint(), QString("Редактор свойств термоподвесок"));
        over(h->viewport(), {h->sectionPosition(2) + 5, y});
        QVERIFY(g->Hint().endsWith("Может содержать до 128 символов."));
    }

    void clipboardInCells() {
        PodvsFixture f;
        f.Podv(7, 3, "первый");
        f.Podv(9, 4);
        f.Start();
        f.ShowPodvs();
        SuspensionGrid* g = f.Grid();
        g->setCurrentIndex(f.Model().index(0, SuspensionModel::ColComment));
        // Copy takes the current cell's text only.
        f.Key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("первый"));
        g->setCurrentIndex(f.Model().index(0, SuspensionModel::ColNomer));
        f.Key(Qt::Key_C, Qt::ControlModifier);
        // Copying the number takes the shown form, "007", not 7.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("007"));
        // Paste into the comment of the same row, then cut the sensor count away.
        g->setCurrentIndex(f.Model().index(0, SuspensionModel::ColComment));
        f.Key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.Cell(0, SuspensionModel::ColComment), QString("007"));
        g->setCurrentIndex(f.Model().index(0, SuspensionModel::ColSensCnt));
        // Cut puts "3" on the clipboard and empties the cell, leaving the row pending.
        f.Key(Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("3"));
        QCOMPARE(f.Cell(0, SuspensionModel::ColSensCnt), QString());
        // Saving the emptied count is refused like any other missing value.
        f.Click(DbNavigator::Post);
        QCOMPARE(f.dialogs.boxes.size(), size_t(1));
        QVERIFY(f.dialogs.boxes[0].text.startsWith("Количество датчиков должно иметь значение!"));
        // Cancel brings back the stored count.
        f.Click(DbNavigator::Cancel);
        QCOMPARE(f.Cell(0, SuspensionModel::ColSensCnt), QString("3"));
        f.Key(Qt::Key_A, Qt::ControlModifier);
        // Select all covers every cell: two rows of three columns give 6.
        QCOMPARE(g->selectionModel()->selectedIndexes().size(), 6);
    }
};

// Creates the application the widgets need, then runs every private slot of TestPodvsTab.
QTEST_MAIN(TestPodvsTab)
#include "tst_suspensionstab.moc"
