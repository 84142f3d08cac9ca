// The boxes when nobody is left to answer them, a close request from outside
// while a box is open or an import runs, and the log pane's bounded tail.
#include "app/tfmain.h"
#include "common/mainwindowfixture.h"
#include "database/rof2store.h"
#include "views/cngauge.h"
#include "views/dialogservice.h"
#include "views/textpane.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace rof2;
using namespace rof2::test;

namespace {

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;
};

// Upper bound for a box to come up; never a measured time.
constexpr int kBoxWaitMs = 10000;

// Runs `onBox` with the innermost box once it is up, from the box's own loop.
// A box still up after the wait is closed, so that a failing test ends.
void WhenBoxIsUp(std::function<void(QMessageBox*)> onBox, QMessageBox* outer = nullptr) {
    auto* poll = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box != outer && box->isVisible()) {
            poll->stop();
            poll->deleteLater();
            delete waited;
            onBox(box);
        } else if (waited->elapsed() > kBoxWaitMs) {
            poll->stop();
            poll->deleteLater();
            delete waited;
            qWarning("no box came up");
        }
    });
    poll->start(20);
}

// Closes whatever box is still up after the wait (only a failing test gets
// there), for as long as the returned timer lives.
std::unique_ptr<QTimer> Rescue() {
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [] {
        while (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->done(-1);
    });
    timer->start(2 * kBoxWaitMs);
    return timer;
}

} // namespace

class TestShell : public QObject {
    Q_OBJECT
private slots:
    void openBoxClosesWithItsDefaultAnswer_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("informative");
        QTest::newRow("message") << "message"
                                 << "";
        QTest::newRow("message with details") << "details"
                                              << "Файл /x/rof2.sqlite повреждён.";
        QTest::newRow("question: No") << "question"
                                      << "";
        QTest::newRow("confirmation: No, nothing deleted") << "confirm"
                                                           << "";
    }
    void openBoxClosesWithItsDefaultAnswer() {
        QFETCH(QString, kind);
        QFETCH(QString, informative);
        WidgetDialogService dialogs;
        const auto rescue = Rescue();
        QString seenText;
        QString seenInformative;
        int openWhileUp = -1;
        WhenBoxIsUp([&](QMessageBox* box) {
            seenText = box->text();
            seenInformative = box->informativeText();
            openWhileUp = dialogs.OpenBoxes();
            dialogs.AnswerAllByDefault();
        });
        bool answer = false; // a message has no answer
        const QString text = "Строка 1\rСтрока 2";
        if (kind == "message")
            dialogs.Message("Сервис для РОФ-2", text, DialogService::Icon::Error);
        else if (kind == "details")
            dialogs.MessageWithDetails("Сервис для РОФ-2", text, informative,
                                       DialogService::Icon::Error);
        else if (kind == "question")
            answer = dialogs.Question("Сервис для РОФ-2", text);
        else
            answer = dialogs.Confirm("Сервис для РОФ-2", text);
        QCOMPARE(seenText, QString("Строка 1\nСтрока 2"));
        QCOMPARE(seenInformative, informative);
        QCOMPARE(openWhileUp, 1);
        QVERIFY(!answer);
        QCOMPARE(dialogs.OpenBoxes(), 0);
        QVERIFY(dialogs.AnsweringByDefault());
    }

    void nestedBoxesAllClose() {
        WidgetDialogService dialogs;
        const auto rescue = Rescue();
        bool innerAnswer = true;
        bool innerReturned = false;
        int openWhileUp = -1;
        WhenBoxIsUp([&](QMessageBox* outer) {
            // A second box from the first one's loop (a timer, a device event).
            WhenBoxIsUp(
                [&](QMessageBox*) {
                    openWhileUp = dialogs.OpenBoxes();
                    dialogs.AnswerAllByDefault();
                },
                outer);
            innerAnswer = dialogs.Confirm("Сервис для РОФ-2", "Очистить?");
            innerReturned = true;
        });
        dialogs.Message("Сервис для РОФ-2", "Ошибка", DialogService::Icon::Error);
        QVERIFY(innerReturned);
        QVERIFY(!innerAnswer);
        QCOMPARE(openWhileUp, 2);
        QCOMPARE(dialogs.OpenBoxes(), 0);
    }

    void laterBoxesAreAnsweredAtOnce() {
        WidgetDialogService dialogs;
        dialogs.AnswerAllByDefault();
        bool shown = false;
        QTimer spy;
        connect(&spy, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = true;
                box->done(QMessageBox::Yes);
            }
        });
        spy.start(10);
        QElapsedTimer t;
        t.start();
        QVERIFY(!dialogs.Question("Сервис для РОФ-2", "Удалить подвеску?"));
        QVERIFY(!dialogs.Confirm("Сервис для РОФ-2", "Очистить?"));
        dialogs.Message("Сервис для РОФ-2", "Unable to write to /x/ROF2.ini.",
                        DialogService::Icon::Error);
        QVERIFY(!shown);
        QCOMPARE(dialogs.OpenBoxes(), 0);
    }

    // A close request from outside while the user is asked whether to clear the
    // database: the question is answered No, the records stay, the window closes
    // as with "Выход" and the settings are saved.
    void closeRequestWithAQuestionOpenKeepsTheData() {
        MainWindowFixture f;
        WidgetDialogService boxes;
        f.realBoxes = &boxes;
        TFMain& w = f.Start({"вертюн"});
        QVERIFY(f.started);
        const qint64 records = w.Store().RecordCount();
        QCOMPARE(records, qint64(f.generatedRecords));
        boxes.SetParent(&w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto rescue = Rescue();
        QString asked;
        WhenBoxIsUp([&](QMessageBox* box) {
            asked = box->text();
            w.RequestClose();
        });
        w.actClearDB->trigger();
        QVERIFY(asked.contains("?"));
        QTRY_VERIFY(w.IsClosed());
        QVERIFY(!w.isVisible());
        QVERIFY(f.IniText().contains("[Window]"));
        Rof2Store again;
        QVERIFY(again.Open(f.dataDir.path()));
        QCOMPARE(again.RecordCount(), records);
    }

    // "Выход" with settings that cannot be written shows its box; a close request
    // from outside answers it and the shutdown goes on to its end.
    void closeRequestAnswersTheExitBox() {
        MainWindowFixture f;
        WidgetDialogService boxes;
        f.realBoxes = &boxes;
        TFMain& w = f.Start();
        QVERIFY(f.started);
        boxes.SetParent(&w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(QDir(f.dataDir.path()).mkdir("ROF2.ini"));
        const auto rescue = Rescue();
        QString said;
        WhenBoxIsUp([&](QMessageBox* box) {
            said = box->text();
            w.RequestClose();
        });
        w.actExit->trigger();
        QVERIFY(said.startsWith("Unable to write to "));
        QVERIFY(w.IsClosed());
        QVERIFY(!w.Link().Device()); // the USB session was closed after the box
        QCOMPARE(boxes.OpenBoxes(), 0);
    }

    // A close request in the middle of an import ends the reading at the next
    // block: what was read is stored, clearing the logger is not offered, and the
    // window closes once the import has ended.
    void closeRequestDuringAnImportStopsAtTheNextBlock() {
        MainWindowFixture f(true, 300);
        f.WriteIni("[Options]\nAutoRead=0\n");
        TFMain& w = f.Start();
        QCOMPARE(w.Store().RecordCount(), qint64(0));
        int calls = 0;
        bool closedMeanwhile = false;
        w.OnProgressShown = [&](const TFProgress&) {
            if (++calls == 100)
                w.RequestClose();
            closedMeanwhile = closedMeanwhile || w.IsClosed();
        };
        w.actRecRead->trigger();
        // The 100th step follows the 99th block; no block is read after it.
        QCOMPARE(calls, 100);
        QVERIFY(!closedMeanwhile);
        const qint64 kept = w.Store().RecordCount();
        QCOMPARE(kept, qint64(99));
        QVERIFY(!w.actClearDev->isEnabled());
        QTRY_VERIFY(w.IsClosed());
        QVERIFY(!w.Store().IsOpen());
        QVERIFY(f.IniText().contains("[Window]"));
        Rof2Store again;
        QVERIFY(again.Open(f.dataDir.path()));
        QCOMPARE(again.RecordCount(), kept);
    }

    // A slow logger, 0.3 s an exchange: while the import runs the window repaints,
    // the progress gauge advances and is painted at each step, and a timer of the
    // window's thread keeps its pace (an exchange on this thread would stall it for
    // the whole 0.3 s); a close request then ends the import at the next block.
    void windowStaysAliveDuringASlowImport() {
        MainWindowFixture f(true, 511);
        f.WriteIni("[Options]\nAutoRead=0\n");
        TFMain& w = f.Start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        f.backend.latencyMs = 300;

        PaintCounter tabPaints(w.PC1);
        std::unique_ptr<PaintCounter> gaugePaints;
        QList<int> positions;
        bool offThread = false;
        w.OnProgressShown = [&](const TFProgress& p) {
            offThread = offThread || QThread::currentThread() != w.thread();
            if (!gaugePaints)
                gaugePaints = std::make_unique<PaintCounter>(p.CnG);
            positions << p.CnG->Progress();
            if (positions.size() == 8)
                w.RequestClose();
        };
        // Something covering the window and moving off again: the window has to
        // paint what was under it.
        QTimer exposer;
        connect(&exposer, &QTimer::timeout, [&w] { w.PC1->update(); });
        exposer.start(50);
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longest = 0;
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
            ++ticks;
        });
        ticker.start(10);
        w.actRecRead->trigger();
        ticker.stop();
        exposer.stop();

        QVERIFY(!offThread);
        QCOMPARE(positions.size(), 8);
        for (int i = 1; i < positions.size(); ++i)
            QCOMPARE(positions[i], positions[i - 1] + 64);
        QVERIFY(gaugePaints);
        QVERIFY2(gaugePaints->count >= 6, qPrintable(QString::number(gaugePaints->count)));
        QVERIFY2(tabPaints.count >= 10, qPrintable(QString::number(tabPaints.count)));
        QVERIFY2(ticks >= 100, qPrintable(QString::number(ticks)));
        QVERIFY2(longest < 200, qPrintable(QString::number(longest)));
        QCOMPARE(w.Store().RecordCount(), qint64(7));
        QTRY_VERIFY(w.IsClosed());
    }

    void logPaneKeepsItsNewestLines() {
        TextPane pane;
        const int total = TextPane::kMaxLines * 2 + 123;
        for (int i = 1; i <= total; ++i)
            pane.AppendLine(QString("%1 Tx: 00 01 02").arg(i));
        QCOMPARE(pane.document()->blockCount(), TextPane::kMaxLines);
        QCOMPARE(pane.document()->firstBlock().text(),
                 QString("%1 Tx: 00 01 02").arg(total - TextPane::kMaxLines + 1));
        QCOMPARE(pane.document()->lastBlock().text(), QString("%1 Tx: 00 01 02").arg(total));
        // The pane still follows its newest line.
        QCOMPARE(pane.textCursor().blockNumber(), TextPane::kMaxLines - 1);
    }

    // The battery poll of a connected logger writes into the bounded pane.
    void pollingLoggerKeepsTheLogBounded() {
        MainWindowFixture f;
        f.WriteIni("[Options]\nAutoRead=0\n");
        TFMain& w = f.Start();
        TextPane* log = w.RE3();
        const int polls = TextPane::kMaxLines / 3 + 50;
        for (int i = 0; i < polls; ++i)
            w.actTUCReadExecute();
        QCOMPARE(log->document()->blockCount(), TextPane::kMaxLines);
        QVERIFY(log->document()->lastBlock().text().contains("RC:"));
        // The exchange numbering runs on past the trimmed lines.
        QVERIFY(log->toPlainText().contains(QString("\n%1\n").arg(w.Link().ExchangeCounter)));
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
