// Each setting has one holder while the program runs: the settings. A value set there is what
// every control and every consumer sees at once, and a control the user changes changes the
// setting at once (not only when the file is saved at exit), so no two copies can disagree.
#include "common/mainwindowfixture.h"
#include "models/optionmodel.h"
#include "models/recordsmodel.h"
#include "views/hinttext.h"
#include "views/optionstab.h"
#include "views/recordstab.h"
#include "views/servicetab.h"
#include "views/timetab.h"

#include <QSpinBox>
#include <QTest>

using namespace rof2;
using namespace rof2::test;
using K = SettingKey;

namespace {

// What every holder-to-be shows for a key: the control first, then the consumers.
QVariantList Seen(TFMain& w, K key) {
    OptionsTab& o = *w.optionsTab;
    const ViewFormat& format = w.recordsTab->model->Format();
    switch (key) {
    case K::TxTimeout:
        return {w.tsAdvanced->seTxTimeout->value(), int(w.Link().TxTimeoutMs)};
    case K::RcTimeout:
        return {w.tsAdvanced->seRcTimeout->value(), int(w.Link().RcTimeoutMs)};
    case K::TimeRdDelay:
        return {w.TimeControls()->seDelay->value()};
    case K::Clr3:
        return {OptionModel::ToStored(w.options->Colour(3))};
    case K::tSetpoint:
        return {o.seTmax->value(), w.options->Setpoint(), format.setpoint};
    case K::Decs:
        return {o.seDecimals->value(), w.options->Decimals(), format.decimals};
    case K::MaxRecords:
        return {o.seMaxRecords->value()};
    case K::MaxTCnt: {
        // The grid shows exactly that many level columns.
        int shown = 0;
        for (int c = RecordsModel::kFrozenColumns; c < RecordsModel::kColumnCount; ++c)
            shown += w.dbg3->isColumnHidden(c) ? 0 : 1;
        return {w.recordsTab->MaxTCnt(), shown};
    }
    case K::AutoSynchr:
        return {int(o.cbAutoSync->isChecked())};
    case K::AutoRead:
        return {int(o.cbAutoRead->isChecked())};
    case K::ExcColsDis:
        return {int(o.chkExcColsDis->isChecked()), int(w.recordsTab->ExcColsDis())};
    case K::ExportAsText:
        return {int(o.chkAsText->isChecked())};
    case K::HintsEn:
        return {int(o.CBHints->isChecked()), int(w.HintsOn())};
    case K::ReportHeader1:
        return {o.leHeader1->text()};
    case K::ReportHeader2:
        return {o.leHeader2->text()};
    case K::PaperOrient:
        return {o.rgOrient->ItemIndex()};
    case K::HintHidePause:
        return {w.HintHidePause(), HintHidePause()};
    default:
        return {};
    }
}

QVariant Held(const Settings& s, K key) {
    switch (Settings::info(key).kind) {
    case SettingKind::String:
        return s.text(key);
    case SettingKind::Boolean:
        return int(s.boolean(key));
    default:
        return s.integer(key);
    }
}

void Set(Settings& s, K key, const QVariant& value) {
    if (Settings::info(key).kind == SettingKind::String)
        s.setText(key, value.toString());
    else
        s.setInteger(key, value.toInt());
}

// Changes the key's control as the user would; false for a key without a control.
bool ChangeControl(TFMain& w, K key, const QVariant& value) {
    OptionsTab& o = *w.optionsTab;
    auto check = [&](QCheckBox* c) {
        if (c->isChecked() != value.toBool())
            c->click();
    };
    switch (key) {
    case K::TxTimeout:
        w.tsAdvanced->seTxTimeout->setValue(value.toInt());
        return true;
    case K::RcTimeout:
        w.tsAdvanced->seRcTimeout->setValue(value.toInt());
        return true;
    case K::TimeRdDelay:
        w.TimeControls()->seDelay->setValue(value.toInt());
        return true;
    case K::Clr3:
        o.sgColors->PickColour = [&](const QColor&, QWidget*) {
            return OptionModel::FromStored(value.toInt());
        };
        QTest::mouseDClick(
            o.sgColors, Qt::LeftButton, {},
            QPoint(1 + ColorTable::kColumnWidth + 1 + ColorTable::kColumnWidth / 2,
                   1 + 3 * (ColorTable::kRowHeight + 1) + ColorTable::kRowHeight / 2));
        return true;
    case K::tSetpoint:
        o.seTmax->setValue(value.toInt());
        return true;
    case K::Decs:
        o.seDecimals->setValue(value.toInt());
        return true;
    case K::MaxRecords:
        o.seMaxRecords->setValue(value.toInt());
        return true;
    case K::AutoSynchr:
        check(o.cbAutoSync);
        return true;
    case K::AutoRead:
        check(o.cbAutoRead);
        return true;
    case K::ExcColsDis:
        check(o.chkExcColsDis);
        return true;
    case K::ExportAsText:
        check(o.chkAsText);
        return true;
    case K::HintsEn:
        check(o.CBHints);
        return true;
    case K::ReportHeader1:
    case K::ReportHeader2: {
        HeaderEdit* e = key == K::ReportHeader1 ? o.leHeader1 : o.leHeader2;
        e->setFocus();
        e->selectAll(); // typed over (key clicks take Latin letters only)
        QTest::keyClicks(e, value.toString());
        return true;
    }
    case K::PaperOrient:
        o.rgOrient->Item(value.toInt())->click();
        return true;
    default:
        return false; // MaxTCnt follows the records shown; HintHidePause is read from the file
    }
}

} // namespace

class TestSettingsHolder : public QObject {
    Q_OBJECT

private slots:
    void oneHolderPerSetting_data() {
        QTest::addColumn<K>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("TxTimeout") << K::TxTimeout << QVariant(500);
        QTest::newRow("RcTimeout") << K::RcTimeout << QVariant(1234);
        QTest::newRow("TimeRdDelay") << K::TimeRdDelay << QVariant(250);
        QTest::newRow("Clr3") << K::Clr3 << QVariant(0x123456);
        QTest::newRow("tSetpoint") << K::tSetpoint << QVariant(40);
        QTest::newRow("Decs") << K::Decs << QVariant(2);
        QTest::newRow("MaxRecords") << K::MaxRecords << QVariant(6132);
        QTest::newRow("MaxTCnt") << K::MaxTCnt << QVariant(8);
        QTest::newRow("AutoSynchr") << K::AutoSynchr << QVariant(0);
        QTest::newRow("AutoRead") << K::AutoRead << QVariant(0);
        QTest::newRow("ExcColsDis") << K::ExcColsDis << QVariant(1);
        QTest::newRow("ExportAsText") << K::ExportAsText << QVariant(1);
        QTest::newRow("HintsEn") << K::HintsEn << QVariant(0);
        QTest::newRow("ReportHeader1") << K::ReportHeader1 << QVariant(QStringLiteral("Store 1"));
        QTest::newRow("ReportHeader2") << K::ReportHeader2 << QVariant(QStringLiteral("Shift 2"));
        QTest::newRow("PaperOrient") << K::PaperOrient << QVariant(0);
        QTest::newRow("HintHidePause") << K::HintHidePause << QVariant(4000);
    }
    void oneHolderPerSetting() {
        QFETCH(K, key);
        QFETCH(QVariant, value);
        MainWindowFixture f(false); // no logger: nothing runs by itself
        TFMain& w = f.Start();
        QVERIFY(f.started);
        Settings& s = w.UserSettings();
        const QVariant start = Held(s, key);
        QVERIFY(start != value);
        const QVariantList atStart = Seen(w, key);
        QVERIFY(!atStart.isEmpty());
        for (const QVariant& v : atStart)
            QCOMPARE(v, start);

        // Set through the settings: every control and consumer shows it.
        Set(s, key, value);
        QCOMPARE(Held(s, key), value);
        for (const QVariant& v : Seen(w, key))
            QCOMPARE(v, value);

        // And back through the control: the settings hold it at once, before any save.
        Set(s, key, start);
        if (ChangeControl(w, key, value)) {
            QCOMPARE(Held(s, key), value);
            for (const QVariant& v : Seen(w, key))
                QCOMPARE(v, value);
        }
    }

    // Values loaded from the file are in the one holder and in every consumer at once.
    void loadedValuesReachEveryConsumer() {
        MainWindowFixture f(false);
        f.WriteIni("[Connection]\nTxTimeout=300\n[Options]\ntSetpoint=50\nDecs=0\nMaxTCnt=5\n"
                   "HintHidePause=2500\n");
        TFMain& w = f.Start();
        QVERIFY(f.started);
        const std::pair<K, int> loaded[] = {{K::TxTimeout, 300},
                                            {K::tSetpoint, 50},
                                            {K::Decs, 0},
                                            {K::MaxTCnt, 5},
                                            {K::HintHidePause, 2500}};
        for (const auto& [key, value] : loaded) {
            QCOMPARE(w.UserSettings().integer(key), value);
            for (const QVariant& v : Seen(w, key))
                QCOMPARE(v.toInt(), value);
        }
    }
};

QTEST_MAIN(TestSettingsHolder)
#include "tst_settingsholder.moc"
