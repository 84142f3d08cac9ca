#pragma once
// Ties a control to one setting, which stays the value's only holder: the control
// starts at the setting, the user's change is the setting's at once, and a change
// of the setting (loading the file among them) shows in the control.
#include "settings/settingstable.h"

class QCheckBox;
class QDoubleSpinBox;
class QSpinBox;

namespace rof2 {

class HeaderEdit;
class RadioGroup;
class Settings;

void BindSpinBox(QSpinBox* box, Settings& settings, SettingKey key);
void BindCheckBox(QCheckBox* box, Settings& settings, SettingKey key);
// A setting held in tenths, shown with one decimal; the box takes the setting's limits.
void BindTenthsSpinBox(QDoubleSpinBox* box, Settings& settings, SettingKey key);
// A text longer than the typing limit is shown whole.
void BindHeaderEdit(HeaderEdit* edit, Settings& settings, SettingKey key);
void BindRadioGroup(RadioGroup* group, Settings& settings, SettingKey key);

} // namespace rof2
