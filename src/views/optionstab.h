#pragma once
// The options tab (tsOptions): the colour table, the setpoint, decimals and
// maximum records fields, the five check boxes, the two report headers and the
// paper orientation. Colours, decimals and setpoint act at once through the
// OptionModel; everything else is read where it is used. Values come from the
// settings file at start-up and go back to it at exit.
#include "views/arrowspinbox.h"
#include "views/colortable.h"
#include "views/headeredit.h"
#include "views/radiogroup.h"

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

namespace rof2 {

class OptionModel;
class Settings;

class OptionsTab : public QWidget {
    Q_OBJECT
public:
    OptionsTab(OptionModel& options, QWidget* parent = nullptr);

    // All option keys of the settings (colours, Options section except MaxTCnt and the
    // hint hiding time, which the main window keeps).
    void LoadSettings(const Settings& s);
    void SaveSettings(Settings& s) const;

    // The system beep of the locked field; tests count it.
    void SetBeep(const std::function<void()>& beep) { seMaxRecords->Beep = beep; }

    ColorTable* sgColors;
    QLabel* lblColors;
    ArrowSpinBox* seTmax;
    ArrowSpinBox* seDecimals;
    ArrowSpinBox* seMaxRecords;
    QCheckBox* cbAutoRead;
    QCheckBox* cbAutoSync;
    QCheckBox* chkExcColsDis;
    QCheckBox* chkAsText;
    QCheckBox* CBHints;
    HeaderEdit* leHeader1;
    HeaderEdit* leHeader2;
    RadioGroup* rgOrient;

signals:
    // Any of the five check boxes was clicked: the hints switch runs.
    void checkBoxClicked();

private:
    OptionModel& options_;
};

} // namespace rof2
