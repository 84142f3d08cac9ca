#pragma once
// The presentation options that the records view, the export and the report read:
// the colour range table, the decimals with the two temperature formats, and the
// permitted temperature (setpoint). The values themselves live in the settings
// (Clr1 ... Clr7, Decs, tSetpoint): the model reads them there, writes its changes there
// and turns the settings' changes into its two signals, on which the records grid repaints.
#include "models/recordsview.h"
#include "settings/settings.h"
#include "settings/settingstable.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <memory>

namespace rof2 {

class OptionModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kRanges = kColourRanges;
    // Limits and defaults of the option controls, as the settings table has them.
    static constexpr int kSetpointMin = SettingMinimum(SettingKey::tSetpoint),
                         kSetpointMax = SettingMaximum(SettingKey::tSetpoint),
                         kSetpointDefault = SettingDefault(SettingKey::tSetpoint);
    static constexpr int kDecimalsMin = SettingMinimum(SettingKey::Decs),
                         kDecimalsMax = SettingMaximum(SettingKey::Decs),
                         kDecimalsDefault = SettingDefault(SettingKey::Decs);

    // Over the program's settings, which must outlive the model.
    explicit OptionModel(Settings& settings, QObject* parent = nullptr);
    // On its own (tests, benchmarks): holds default settings of its own, tied to no file.
    explicit OptionModel(QObject* parent = nullptr);
    ~OptionModel() override;

    Settings& settings() const { return settings_; }

    // --- Colour range table; rows 1 (hottest) to 7 (coldest) ---
    static QString RangeLabel(int row); // " 50°C и выше" ...
    static QColor DefaultColour(int row);
    QColor Colour(int row) const;             // Colour of row k
    void SetColour(int row, const QColor& c); // emits coloursChanged when it differs
    void ResetColours();                      // all seven back to the defaults
    // The stored form R + 256·G + 65536·B, and back (the top byte is ignored).
    static int ToStored(const QColor& c);
    static QColor FromStored(int value);

    // --- Temperature formats ---
    int Decimals() const { return settings_.integer(SettingKey::Decs); }
    void SetDecimals(int n); // clamped to 0 ... 2; formatsChanged when it differs
    int Setpoint() const { return settings_.integer(SettingKey::tSetpoint); }
    void SetSetpoint(int t); // clamped to 0 ... 70; formatsChanged when it differs
    // "%.1f" for one decimal.
    QString TextFormat() const { return TemperatureFormat(Decimals()); }
    // "##0", "##0.0" or "##0.00".
    QString DisplayPattern() const { return DisplayPattern(Decimals()); }
    static QString DisplayPattern(int decimals);
    // What the records view needs, with the user's locale's decimal separator.
    ViewFormat Format() const;

signals:
    void coloursChanged();
    // Decimals or setpoint changed: the records view writes its texts again.
    void formatsChanged();

private:
    void OnSettingChanged(SettingKey key);

    std::unique_ptr<Settings> own_; // only when made on its own
    Settings& settings_;
    bool resetting_ = false; // the reset signals once for all seven colours
};

} // namespace rof2
