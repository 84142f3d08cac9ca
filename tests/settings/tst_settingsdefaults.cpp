// Every layer that shows or uses a setting takes its default and its limits from the one
// settings table: a value whose default were copied into a lower layer could drift from the
// file's without anyone noticing, and a fresh installation would then start with two answers.
#include "common/mainwindowfixture.h"
#include "device/usbbackend.h"
#include "models/optionmodel.h"
#include "models/recordsview.h"
#include "operations/importreader.h"
#include "settings/settingstable.h"
#include "views/hinttext.h"
#include "views/optionstab.h"
#include "views/recordstab.h"
#include "views/servicetab.h"
#include "views/timetab.h"

#include <QSpinBox>
#include <QTest>

using namespace rof2;
using K = SettingKey;

namespace {

void CompareSpinBox(const QSpinBox* box, K key) {
    QVERIFY(box);
    QCOMPARE(box->minimum(), SettingMinimum(key));
    QCOMPARE(box->maximum(), SettingMaximum(key));
    QCOMPARE(box->value(), SettingDefault(key));
}

} // namespace

class TestSettingsDefaults : public QObject {
    Q_OBJECT

private slots:
    void optionModelStartsAtTheTableAndKeepsToItsRange() {
        OptionModel options;
        QCOMPARE(options.Setpoint(), SettingDefault(K::tSetpoint));
        QCOMPARE(options.Decimals(), SettingDefault(K::Decs));
        QCOMPARE(OptionModel::kRanges, kColourRanges);
        for (int row = 1; row <= OptionModel::kRanges; ++row) {
            QCOMPARE(OptionModel::ToStored(options.Colour(row)), SettingDefault(ColourKey(row)));
            QCOMPARE(OptionModel::ToStored(OptionModel::DefaultColour(row)),
                     SettingDefault(ColourKey(row)));
        }
        options.SetSetpoint(SettingMaximum(K::tSetpoint) + 1);
        QCOMPARE(options.Setpoint(), SettingMaximum(K::tSetpoint));
        options.SetSetpoint(SettingMinimum(K::tSetpoint) - 1);
        QCOMPARE(options.Setpoint(), SettingMinimum(K::tSetpoint));
        options.SetDecimals(SettingMaximum(K::Decs) + 1);
        QCOMPARE(options.Decimals(), SettingMaximum(K::Decs));
        options.SetDecimals(SettingMinimum(K::Decs) - 1);
        QCOMPARE(options.Decimals(), SettingMinimum(K::Decs));
    }

    void recordsViewAndImportStartAtTheTable() {
        const ViewFormat format;
        QCOMPARE(format.decimals, SettingDefault(K::Decs));
        QCOMPARE(format.setpoint, SettingDefault(K::tSetpoint));
        const ImportSettings import;
        QCOMPARE(import.txTimeoutMs, uint32_t(SettingDefault(K::TxTimeout)));
        QCOMPARE(import.rcTimeoutMs, uint32_t(SettingDefault(K::RcTimeout)));
        QCOMPARE(import.maxRecords, qint64(SettingDefault(K::MaxRecords)));
    }

    // A first start (no file) and a file without those keys: every control, the options and
    // the link show the table's values, and the logger is opened with the table's time-outs
    // (the link has none of its own).
    void windowStartsEveryConsumerAtTheTable_data() {
        QTest::addColumn<bool>("writeFile");
        QTest::newRow("no settings file") << false;
        QTest::newRow("empty settings file") << true;
    }
    void windowStartsEveryConsumerAtTheTable() {
        QFETCH(bool, writeFile);
        test::MainWindowFixture f;
        if (writeFile)
            f.WriteIni(QString());
        TFMain& w = f.Start();
        QVERIFY(f.started);

        CompareSpinBox(w.tsAdvanced->seTxTimeout, K::TxTimeout);
        CompareSpinBox(w.tsAdvanced->seRcTimeout, K::RcTimeout);
        CompareSpinBox(w.optionsTab->seTmax, K::tSetpoint);
        CompareSpinBox(w.optionsTab->seDecimals, K::Decs);
        CompareSpinBox(w.optionsTab->seMaxRecords, K::MaxRecords);
        CompareSpinBox(w.TimeControls()->seDelay, K::TimeRdDelay);
        QCOMPARE(w.HintHidePause(), SettingDefault(K::HintHidePause));
        QCOMPARE(HintHidePause(), SettingDefault(K::HintHidePause));
        QCOMPARE(w.options->Setpoint(), SettingDefault(K::tSetpoint));
        QCOMPARE(w.options->Decimals(), SettingDefault(K::Decs));

        QCOMPARE(w.Link().TxTimeoutMs, uint32_t(SettingDefault(K::TxTimeout)));
        QCOMPARE(w.Link().RcTimeoutMs, uint32_t(SettingDefault(K::RcTimeout)));
        QVERIFY(w.Link().Connected);
        QCOMPARE(f.backend.PipeTimeout(f.device, kPipeOut),
                 std::optional<uint32_t>(SettingDefault(K::TxTimeout)));
        QCOMPARE(f.backend.PipeTimeout(f.device, kPipeIn),
                 std::optional<uint32_t>(SettingDefault(K::RcTimeout)));
    }

    // With no records to show, the grid keeps the sensor columns of the settings (records
    // shown widen it to the sensors they have).
    void sensorColumnsStartAtTheTable() {
        test::MainWindowFixture f(false);
        int beforeStart = -1;
        f.beforeCreate = [&](TFMain& w) { beforeStart = w.recordsTab->MaxTCnt(); };
        TFMain& w = f.Start();
        QVERIFY(f.started);
        QCOMPARE(beforeStart, SettingDefault(K::MaxTCnt));
        QCOMPARE(w.recordsTab->MaxTCnt(), SettingDefault(K::MaxTCnt));
    }

    // The time-outs of the file reach the link before it opens the logger.
    void storedTimeoutsReachTheLinkBeforeItOpens() {
        test::MainWindowFixture f;
        f.WriteIni("[Connection]\nTxTimeout=$1F4\nRcTimeout=20000\n");
        TFMain& w = f.Start();
        QVERIFY(f.started);
        QVERIFY(w.Link().Connected);
        QCOMPARE(f.backend.PipeTimeout(f.device, kPipeOut), std::optional<uint32_t>(500));
        QCOMPARE(f.backend.PipeTimeout(f.device, kPipeIn),
                 std::optional<uint32_t>(SettingMaximum(K::RcTimeout)));
    }
};

QTEST_MAIN(TestSettingsDefaults)
#include "tst_settingsdefaults.moc"
