// The self-heating tab: its list of findings worst first with the window and limits it
// judged by, the readings of the chosen finding, the news after an import, and the
// limits followed as they change on the options tab.
#include "common/warmingseries.h"
#include "models/recordsmodel.h"
#include "output/graphchart.h"
#include "settings/settings.h"
#include "views/graphview.h"
#include "views/selfheatingtab.h"

#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace rof2;
using namespace rof2::test;
using K = SettingKey;

namespace {

struct Fixture {
    QTemporaryDir tmp;
    Settings settings{tmp.path()};
    SelfHeatingTab tab{settings};
    QStringList captions;
    Fixture() {
        tab.SetCaption = [this](const QString& c) { captions << c; };
        tab.resize(900, 500);
    }
    // The rows after an import, and the import's news.
    int Import(std::vector<RecordRow> rows) {
        tab.SetRecords(std::move(rows));
        return tab.AnnounceNew();
    }
    QString FindingText(int row, int column) const {
        const QTableWidgetItem* item = tab.grFindings->item(row, column);
        return item ? item->text() : QString();
    }
};

// Cable 1 warms 0.7 °C a day at level 2, cable 2 1.2 °C a day at levels 3 and 4.
std::vector<RecordRow> TwoNests() {
    std::vector<RecordRow> rows;
    AddSeries(rows, 1, 4, 4, 6, Warming({2}, 0.7));
    AddSeries(rows, 2, 6, 4, 6, Warming({3, 4}, 1.2));
    return rows;
}

} // namespace

class TstSelfHeatingTab : public QObject {
    Q_OBJECT
private slots:
    // The window shows numbers with the user's decimal separator.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void listsFindingsWorstFirst() {
        Fixture f;
        f.tab.SetRecords(TwoNests());
        QCOMPARE(f.tab.grFindings->rowCount(), 2);
        QCOMPARE(f.FindingText(0, 0), QString("гнездо"));
        QCOMPARE(f.FindingText(0, 1), QString("2"));
        QCOMPARE(f.FindingText(0, 2), QString("3–4"));
        QCOMPARE(f.FindingText(0, 3), QLocale().toString(1.2, 'f', 2));
        QCOMPARE(f.FindingText(0, 4), QLocale().toString(3.6, 'f', 1)); // 3 days at 1.2
        QCOMPARE(f.FindingText(0, 5), QLocale().toString(12 + 1.2 * 4, 'f', 1));
        QCOMPARE(f.FindingText(0, 6), QString("02.11.2026 00:00"));
        QCOMPARE(f.FindingText(0, 7), QString("05.11.2026 00:00"));
        QCOMPARE(f.FindingText(1, 1), QString("1"));
        QCOMPARE(f.FindingText(1, 2), QString("2"));
        QCOMPARE(f.captions.last(), QString("Самосогревание (2)"));
        QCOMPARE(f.tab.lblWindow->text(),
                 QString("Записи с 02.11.2026 00:00 по 05.11.2026 00:00; окно 3 сут., порог 0,5 "
                         "°C/сут., подъём от 1,0 °C."));
    }

    // Choosing a finding shows its levels' readings over the window, one column a level.
    void chosenFindingShowsItsReadings() {
        Fixture f;
        f.tab.SetRecords(TwoNests());
        QCOMPARE(f.tab.grReadings->columnCount(), 3); // the worst is chosen at first
        f.tab.grFindings->setCurrentCell(1, 0);
        QCOMPARE(f.tab.grReadings->columnCount(), 2);
        QCOMPARE(f.tab.grReadings->horizontalHeaderItem(1)->text(), QString("п. 1, T02"));
        QCOMPARE(f.tab.grReadings->rowCount(), 13); // 3 days every 6 hours, both ends
        QCOMPARE(f.tab.grReadings->item(0, 0)->text(), QString("02.11.2026 00:00"));
        QCOMPARE(f.tab.grReadings->item(12, 1)->text(), QLocale().toString(12 + 0.7 * 4, 'f', 1));
        QVERIFY(f.tab.lblReadings->text().contains("подвески 1, уровни 2"));
        // The same readings as a line over the window, named as the column.
        QCOMPARE(f.tab.Chart1->Lines().size(), size_t(1));
        const QLineSeries* line = f.tab.Chart1->Series(0);
        QCOMPARE(line->name(), QString("п. 1, T02"));
        QCOMPARE(line->count(), 13);
        QCOMPARE(line->at(12).y(), 12 + 0.7 * 4);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(qint64(line->at(0).x())),
                 QDateTime(QDate(2026, 11, 2), QTime(0, 0)));
        QVERIFY(!f.tab.Chart1View->isHidden());
        // No finding chosen: no lines.
        f.tab.ChooseFinding(-1);
        QVERIFY(!f.tab.Chart1->HasPoints());
        QVERIFY(f.tab.Chart1View->isHidden());
    }

    // After an import only findings that were not there before are news.
    void importNewsOnlyForNewFindings() {
        Fixture f;
        std::vector<RecordRow> quiet;
        AddSeries(quiet, 1, 4, 4, 6, Warming({}, 0));
        QCOMPARE(f.Import(quiet), 0);
        QCOMPARE(f.tab.StatusLabel()->text(), QString());
        QCOMPARE(f.captions.last(), QString("Самосогревание"));

        QCOMPARE(f.Import(TwoNests()), 2);
        QCOMPARE(f.tab.StatusLabel()->text(), QString("Нагрев: +2"));
        QCOMPARE(f.tab.StatusLabel()->property("hint").toString(),
                 QString("Самосогревание: новых находок 2"));
        QCOMPARE(f.captions.last(), QString("Самосогревание (2)"));

        // The same findings again: nothing new to say.
        QCOMPARE(f.Import(TwoNests()), 0);
        QCOMPARE(f.tab.StatusLabel()->text(), QString());
        QCOMPARE(f.captions.last(), QString("Самосогревание (2)"));

        // A third cable starts warming.
        std::vector<RecordRow> more = TwoNests();
        AddSeries(more, 3, 3, 4, 6, Warming({1}, 0.9));
        QCOMPARE(f.Import(more), 1);
        QCOMPARE(f.tab.StatusLabel()->text(), QString("Нагрев: +1"));
        QCOMPARE(f.tab.StatusLabel()->property("hint").toString(),
                 QString("Самосогревание: новых находок 1"));
        QCOMPARE(f.captions.last(), QString("Самосогревание (3)"));
    }

    // The limits act at once: the options tab changes the settings, the tab follows.
    void followsTheLimits() {
        Fixture f;
        f.tab.SetRecords(TwoNests());
        f.settings.setReal(K::WatchRate, 1.0);
        QCOMPARE(f.tab.grFindings->rowCount(), 1);
        QCOMPARE(f.captions.last(), QString("Самосогревание (1)"));
        QVERIFY(f.tab.lblWindow->text().contains("порог " + QLocale().toString(1.0, 'f', 1) +
                                                 " °C/сут."));
        f.settings.setInteger(K::WatchDays, 1); // one day climbs 1.2 °C at most
        f.settings.setReal(K::WatchRise, 1.5);
        QCOMPARE(f.tab.grFindings->rowCount(), 0);
        QVERIFY(f.tab.lblWindow->text().endsWith("\nСамосогревания не найдено."));
        QCOMPARE(f.tab.grReadings->rowCount(), 0);
        // Findings that appear through a change of the limits are no import's news.
        f.settings.setInteger(K::WatchDays, 3);
        f.settings.setReal(K::WatchRise, 1.0);
        f.settings.setReal(K::WatchRate, 0.5);
        QCOMPARE(f.Import(TwoNests()), 0);
    }

    // Beside the records view: its rows, read again, are judged again; a filter change
    // is no new reading and keeps the chosen finding.
    void followsTheRecordsView() {
        Fixture f;
        RecordsModel model;
        f.tab.FollowRecords(model);
        QCOMPARE(f.tab.grFindings->rowCount(), 0);
        QCOMPARE(f.captions.last(), QString("Самосогревание"));
        RecordSet set;
        for (const RecordRow& r : TwoNests())
            set.Append(r);
        model.SetData(set, SuspensionIndex());
        QCOMPARE(f.tab.grFindings->rowCount(), 2);
        QCOMPARE(f.captions.last(), QString("Самосогревание (2)"));
        f.tab.grFindings->setCurrentCell(1, 0);
        RecordFilter onlyTwo;
        onlyTwo.suspension = RecordFilter::SuspensionChosen;
        onlyTwo.suspensionText = "2";
        model.ApplyFilter(onlyTwo, QDate(2026, 11, 5));
        f.settings.setInteger(K::Decs, 2); // the texts again, the same findings
        QCOMPARE(f.tab.grFindings->currentRow(), 1);
        QCOMPARE(f.tab.grFindings->item(1, 1)->text(), QString("1"));
        // The import that read them finds them new: they were not there at the start.
        QCOMPARE(f.tab.AnnounceNew(), 2);
        QCOMPARE(f.tab.AnnounceNew(), 0);
    }

    void emptyTable() {
        Fixture f;
        f.tab.SetRecords({});
        QCOMPARE(f.tab.grFindings->rowCount(), 0);
        QCOMPARE(f.tab.lblWindow->text(),
                 QString("Записей нет; окно 3 сут., порог 0,5 °C/сут., подъём от 1,0 °C."));
    }
};

QTEST_MAIN(TstSelfHeatingTab)
#include "tst_selfheatingtab.moc"
