#pragma once
// The presentation options that the records view, the export and the report read:
// the colour range table, the decimals with the two temperature formats, and the
// permitted temperature (setpoint). One object for the whole run; the options tab
// edits it and the records grid repaints on its signals.
#include "database/recordsview.h"
#include "settings/settingstable.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <array>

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

    explicit OptionModel(QObject* parent = nullptr);

    // --- Colour range table; rows 1 (hottest) to 7 (coldest) ---
    static QString RangeLabel(int row); // " 50°C и выше" ...
    static QColor DefaultColour(int row);
    QColor Colour(int row) const;             // Colour of row k
    void SetColour(int row, const QColor& c); // emits coloursChanged when it differs
    void ResetColours();                      // all seven back to the defaults
    static int RowOfTemperature(double t) { return ColourRow(t); }
    // The stored form R + 256·G + 65536·B, and back (the top byte is ignored).
    static int ToStored(const QColor& c);
    static QColor FromStored(int value);

    // --- Temperature formats ---
    int Decimals() const { return decimals_; }
    void SetDecimals(int n); // clamped to 0 ... 2; emits formatsChanged
    int Setpoint() const { return setpoint_; }
    void SetSetpoint(int t); // clamped to 0 ... 70; emits formatsChanged
    // "%.1f" for one decimal.
    QString TextFormat() const { return TemperatureFormat(decimals_); }
    // "##0", "##0.0" or "##0.00".
    QString DisplayPattern() const { return DisplayPattern(decimals_); }
    static QString DisplayPattern(int decimals);
    // What the records view needs, with the user's locale's decimal separator.
    ViewFormat Format() const;

signals:
    void coloursChanged();
    // Decimals or setpoint changed: the records view writes its texts again.
    void formatsChanged();

private:
    std::array<QColor, kRanges> colours_;
    int decimals_ = kDecimalsDefault;
    int setpoint_ = kSetpointDefault;
};

} // namespace rof2
