// A full session with the simulated logger, written down as the user and the
// logger see it: the log pane's byte trace, the connection log, the descriptor
// pane, the progress window's steps, status panels, the Time tab's fields,
// boxes and enabled states. The transcript is compared with a recorded one, so
// reworking the device code cannot change a byte on the wire or a window text
// unnoticed. ROF2_WRITE_TRANSCRIPT=1 records it anew (only after a change that
// is meant to alter it).
#include "common/mainwindowfixture.h"
#include "views/servicetab.h"
#include "views/textpane.h"
#include "views/timetab.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>

using namespace rof2;
using namespace rof2::test;

namespace {

class Transcript {
public:
    explicit Transcript(MainWindowFixture& f) : f_(f) {}

    void Hook() {
        f_.w->OnProgressShown = [this](const TFProgress& p) {
            lines_ << QString("progress|%1|%2|%3|%4|%5|%6")
                          .arg(p.windowTitle())
                          .arg(p.CnG->MinValue())
                          .arg(p.CnG->MaxValue())
                          .arg(p.CnG->Progress())
                          .arg(p.CnG->ForeColor().name())
                          .arg(f_.w->isEnabled() ? "on" : "off");
        };
    }

    // Everything the window shows after one step; the panes are emptied so
    // each step holds only its own lines.
    void Snap(const QString& step) {
        TFMain& w = *f_.w;
        lines_ << "== " + step;
        lines_ << "title|" + w.windowTitle();
        for (int i = 0; i < 4; ++i)
            lines_ << QString("SB%1|%2").arg(i).arg(w.PanelText(i));
        QStringList enabled;
        for (QAction* a : {w.actRecRead, w.actTimeSynchr, w.actTimeRead, w.actCorrWrite,
                           w.actClearDev, w.actClearDB, w.actTUCRead})
            enabled << a->objectName() + "=" + (a->isEnabled() ? "1" : "0");
        lines_ << "actions|" + enabled.join(' ');
        lines_ << QString("poll|%1").arg(w.Session().Poll().isActive() ? "on" : "off");
        lines_ << QString("records|%1").arg(w.Store().RecordCount());
        for (const QLineEdit* e : w.TimeControls()->findChildren<QLineEdit*>())
            if (!e->objectName().isEmpty() && !e->objectName().startsWith("qt_"))
                lines_ << "time|" + e->objectName() + "|" + e->text();
        for (const Box& b : f_.dialogs.boxes)
            lines_ << "box|" + b.caption + "|" + b.text + "|" + b.details;
        f_.dialogs.boxes.clear();
        for (const QString& q : f_.dialogs.Questions())
            lines_ << "question|" + q;
        f_.dialogs.asked.clear();
        Pane("RE3", w.RE3());
        Pane("RE1", w.tsAdvanced->RE1);
        Pane("RE2", w.tsAdvanced->RE2);
    }

    QString Text() const { return lines_.join('\n') + '\n'; }

private:
    void Pane(const QString& name, TextPane* pane) {
        if (!pane)
            return;
        for (const QString& l : pane->toPlainText().split('\n'))
            if (!l.isEmpty()) // the data folder differs from run to run
                lines_ << name + "|" + QString(l).replace(f_.dataDir.path(), "<data>");
        pane->clear();
    }

    MainWindowFixture& f_;
    QStringList lines_;
};

QString GoldenPath() {
    return QStringLiteral(ROF2_TEST_SOURCE_DIR "/golden/devicesession.txt");
}

} // namespace

class TestDeviceTranscript : public QObject {
    Q_OBJECT
private slots:
    void fullSessionMatchesTheRecordedTranscript() {
        MainWindowFixture f(true, 511);
        f.WriteIni("[Options]\nMaxRecords=1022\n");
        // A damaged block and a spoiled read: the import reads them again.
        f.model.faults.corruptBlocks = {5};
        f.model.faults.spoiledReads = {{9, 1}};
        Transcript t(f);
        f.beforeCreate = [&](TFMain&) { t.Hook(); };
        TFMain& w = f.Start({"вертюн"});
        QVERIFY(f.started);
        t.Snap("start");

        // A memory of new records and no damage: every record is kept.
        f.model.faults.corruptBlocks.clear();
        sim::ImageOptions more;
        more.records = 511;
        more.emptyBlocks = 0;
        more.end = kNow.addDays(200);
        more.firstRecN = 1000;
        sim::GenerateImage(f.model, more);
        w.actRecRead->trigger();
        t.Snap("import");

        w.actTUCRead->trigger();
        t.Snap("parameters");
        w.actTimeRead->trigger();
        t.Snap("clock read");
        w.actTimeSynchr->trigger();
        t.Snap("clock set");
        w.TimeControls()->seCorrNew->setValue(5);
        w.actCorrWrite->trigger();
        t.Snap("correction");

        f.dialogs.answer = true;
        w.actClearDev->trigger();
        t.Snap("clearing");

        // Past the maximum: the import trims in red.
        more.end = kNow.addDays(400);
        more.firstRecN = 2000;
        sim::GenerateImage(f.model, more);
        w.actRecRead->trigger();
        t.Snap("import with trimming");

        f.model.faults.silentFromExchange = f.model.exchanges() + 50;
        w.actRecRead->trigger();
        t.Snap("failed import");
        f.model.faults.silentFromExchange = 0;

        f.Unplug();
        t.Snap("unplugged");
        f.Replug();
        t.Snap("plugged again");

        const QString text = t.Text();
        if (qEnvironmentVariableIsSet("ROF2_WRITE_TRANSCRIPT")) {
            QFile out(GoldenPath());
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(text.toUtf8());
            QSKIP("transcript recorded");
        }
        QFile in(GoldenPath());
        QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(GoldenPath()));
        const QStringList want = QString::fromUtf8(in.readAll()).split('\n');
        const QStringList got = text.split('\n');
        for (int i = 0; i < std::min(want.size(), got.size()); ++i)
            QVERIFY2(want[i] == got[i],
                     qPrintable(
                         QString("line %1:\n want %2\n got  %3").arg(i + 1).arg(want[i], got[i])));
        QCOMPARE(got.size(), want.size());
    }
};

QTEST_MAIN(TestDeviceTranscript)
#include "tst_devicetranscript.moc"
