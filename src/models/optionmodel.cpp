#include "models/optionmodel.h"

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

bool ValidRow(int row) {
    return row >= 1 && row <= OptionModel::kRanges;
}

} // namespace

OptionModel::OptionModel(Settings& settings, QObject* parent)
    : QObject(parent), settings_(settings) {
    connect(&settings_, &Settings::changed, this, &OptionModel::OnSettingChanged);
}

// No data folder: these settings are never loaded or saved.
OptionModel::OptionModel(QObject* parent)
    : QObject(parent), own_(std::make_unique<Settings>(QString())), settings_(*own_) {
    connect(&settings_, &Settings::changed, this, &OptionModel::OnSettingChanged);
}

OptionModel::~OptionModel() = default;

void OptionModel::OnSettingChanged(SettingKey key) {
    if (key == SettingKey::Decs || key == SettingKey::tSetpoint) {
        emit formatsChanged();
        return;
    }
    const int row = static_cast<int>(key) - static_cast<int>(SettingKey::Clr1) + 1;
    if (ValidRow(row) && !resetting_)
        emit coloursChanged();
}

QString OptionModel::RangeLabel(int row) {
    return ValidRow(row) ? QString::fromUtf8(kRangeLabels[row - 1]) : QString();
}

QColor OptionModel::DefaultColour(int row) {
    return ValidRow(row) ? FromStored(SettingDefault(ColourKey(row))) : QColor();
}

QColor OptionModel::Colour(int row) const {
    return ValidRow(row) ? FromStored(settings_.integer(ColourKey(row))) : QColor();
}

void OptionModel::SetColour(int row, const QColor& c) {
    if (!ValidRow(row) || !c.isValid())
        return;
    // 24 bits: the alpha is not kept. The settings signal only a colour that differs.
    settings_.setInteger(ColourKey(row), ToStored(QColor(c.rgb())));
}

void OptionModel::ResetColours() {
    resetting_ = true;
    for (int k = 1; k <= kRanges; ++k)
        settings_.setInteger(ColourKey(k), SettingDefault(ColourKey(k)));
    resetting_ = false;
    emit coloursChanged();
}

int OptionModel::ToStored(const QColor& c) {
    return c.red() + 256 * c.green() + 65536 * c.blue();
}

QColor OptionModel::FromStored(int value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

void OptionModel::SetDecimals(int n) {
    settings_.setInteger(SettingKey::Decs, n); // the settings clamp to the table's range
}

void OptionModel::SetSetpoint(int t) {
    settings_.setInteger(SettingKey::tSetpoint, t);
}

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
    f.decimals = Decimals();
    f.setpoint = Setpoint();
    // Temperatures keep the user's own decimal separator; only dates and times are made
    // Russian for everyone (the default locale).
    f.decimalPoint = QLocale::system().decimalPoint();
    return f;
}

} // namespace rof2
