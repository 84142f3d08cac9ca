/*
 * Holds the seven range colours, the decimals and the setpoint for the views that format
 * temperatures. Setters clamp to the settings table's limits and emit coloursChanged or
 * formatsChanged; colours convert to and from the stored integer R + 256·G + 65536·B.
 */
#include "output/optionmodel.h"

#include <QLocale>

#include <algorithm>

namespace rof2 {
namespace {

// Fixed labels; they do not follow the decimals. The default colours are the settings
// table's Clr1 ... Clr7.
constexpr const char* kRangeLabels[OptionModel::kRanges] = {
    " 50°C и выше",   " 40 ... 49.9°C", " 30 ... 39.9°C", " 20 ... 29.9°C",
    " 10 ... 19.9°C", " 0 ... 9.9°C",   " ниже 0°C",
};

// Rows are 1-based; 0 and anything above kRanges give empty labels and invalid colours.
bool ValidRow(int row) {
    return row >= 1 && row <= OptionModel::kRanges;
}

} // namespace

// The colours start at the defaults, so Colour gives a valid colour before any are set.
OptionModel::OptionModel(QObject* parent) : QObject(parent) {
    for (int k = 1; k <= kRanges; ++k)
        colours_[static_cast<size_t>(k - 1)] = DefaultColour(k);
}

QString OptionModel::RangeLabel(int row) {
    return ValidRow(row) ? QString::fromUtf8(kRangeLabels[row - 1]) : QString();
}

QColor OptionModel::DefaultColour(int row) {
    return ValidRow(row) ? FromStored(SettingDefault(ColourKey(row))) : QColor();
}

QColor OptionModel::Colour(int row) const {
    return ValidRow(row) ? colours_[static_cast<size_t>(row - 1)] : QColor();
}

void OptionModel::SetColour(int row, const QColor& c) {
    if (!ValidRow(row) || !c.isValid())
        return;
    // Comparing after dropping alpha means a half-transparent colour equal in RGB to the current
    // one changes nothing and emits nothing.
    const QColor rgb = QColor(c.rgb()); // 24 bits: the alpha is not kept
    if (colours_[static_cast<size_t>(row - 1)] == rgb)
        return;
    colours_[static_cast<size_t>(row - 1)] = rgb;
    emit coloursChanged();
}

void OptionModel::ResetColours() {
    for (int k = 1; k <= kRanges; ++k)
        colours_[static_cast<size_t>(k - 1)] = DefaultColour(k);
    emit coloursChanged();
}

// For example RGB(255, 128, 0) stores as 255 + 32768 = 33023.
int OptionModel::ToStored(const QColor& c) {
    return c.red() + 256 * c.green() + 65536 * c.blue();
}

// Only the low three bytes are read, so 33023 gives back (255, 128, 0).
QColor OptionModel::FromStored(int value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The signal is emitted even when the clamped value equals the old one.
void OptionModel::SetDecimals(int n) {
    decimals_ = std::clamp(n, kDecimalsMin, kDecimalsMax);
    emit formatsChanged();
}

void OptionModel::SetSetpoint(int t) {
    setpoint_ = std::clamp(t, kSetpointMin, kSetpointMax);
    emit formatsChanged();
}

// Clamping first maps any out-of-range count to the nearest pattern, e.g. 5 gives "##0.00".
QString OptionModel::DisplayPattern(int decimals) {
    switch (std::clamp(decimals, kDecimalsMin, kDecimalsMax)) {
    case 0:
        return QStringLiteral("##0");
    case 1:
        return QStringLiteral("##0.0");
    default:
        return QStringLiteral("##0.00");
    }
}

ViewFormat OptionModel::Format() const {
    ViewFormat f;
    f.decimals = decimals_;
    f.setpoint = setpoint_;
    // Temperatures keep the user's own decimal separator; only dates and times are made
    // Russian for everyone (the default locale).
    f.decimalPoint = QLocale::system().decimalPoint();
    return f;
}

} // namespace rof2
