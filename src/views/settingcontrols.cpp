#include "views/settingcontrols.h"

#include "settings/settings.h"
#include "views/headeredit.h"
#include "views/radiogroup.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

namespace rof2 {
namespace {

// Runs show() whenever `key` changes; the connection ends with the control. A control set
// to the value it already has signals nothing, so the two directions do not echo.
template <typename Control, typename Show>
void Follow(Control* control, Settings& settings, SettingKey key, Show show) {
    show();
    QObject::connect(&settings, &Settings::changed, control, [key, show](SettingKey changed) {
        if (changed == key)
            show();
    });
}

} // namespace

void BindSpinBox(QSpinBox* box, Settings& settings, SettingKey key) {
    Follow(box, settings, key, [box, &settings, key] { box->setValue(settings.integer(key)); });
    QObject::connect(box, &QSpinBox::valueChanged, &settings,
                     [&settings, key](int v) { settings.setInteger(key, v); });
}

void BindCheckBox(QCheckBox* box, Settings& settings, SettingKey key) {
    Follow(box, settings, key, [box, &settings, key] { box->setChecked(settings.boolean(key)); });
    // Toggled comes before clicked: a click's handler finds the setting already changed.
    QObject::connect(box, &QCheckBox::toggled, &settings,
                     [&settings, key](bool on) { settings.setBoolean(key, on); });
}

void BindTenthsSpinBox(QDoubleSpinBox* box, Settings& settings, SettingKey key) {
    box->setDecimals(1);
    box->setSingleStep(0.1);
    box->setRange(SettingMinimum(key) / 10.0, SettingMaximum(key) / 10.0);
    Follow(box, settings, key, [box, &settings, key] { box->setValue(settings.real(key)); });
    QObject::connect(box, &QDoubleSpinBox::valueChanged, &settings,
                     [&settings, key](double v) { settings.setReal(key, v); });
}

void BindHeaderEdit(HeaderEdit* edit, Settings& settings, SettingKey key) {
    Follow(edit, settings, key, [edit, &settings, key] {
        // Only a text from elsewhere: reloading the one being typed would move the cursor.
        if (edit->text() != settings.text(key))
            edit->LoadText(settings.text(key));
    });
    QObject::connect(edit, &QLineEdit::textChanged, &settings,
                     [&settings, key](const QString& text) { settings.setText(key, text); });
}

void BindRadioGroup(RadioGroup* group, Settings& settings, SettingKey key) {
    Follow(group, settings, key,
           [group, &settings, key] { group->SetItemIndex(settings.integer(key)); });
    QObject::connect(group, &RadioGroup::indexChanged, &settings,
                     [&settings, key](int index) { settings.setInteger(key, index); });
}

} // namespace rof2
