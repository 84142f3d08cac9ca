#pragma once
// The options tab (tsOptions): the colour table, the setpoint, decimals and
// maximum records fields, the five check boxes, the two report headers and the
// paper orientation. Every control is tied to its setting in the OptionModel's
// settings: a change is the setting's at once, and the settings' changes show
// here. Colours, decimals and setpoint reach the records view through the
// OptionModel; everything else is read from the settings where it is used.
#include "views/arrowspinbox.h"
#include "views/colortable.h"
#include "views/headeredit.h"
#include "views/radiogroup.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QWidget>

namespace rof2 {

class OptionModel;

class OptionsTab : public QWidget {
    Q_OBJECT
public:
    OptionsTab(OptionModel& options, QWidget* parent = nullptr);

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
    // The self-heating watch: its window in days and the two limits of a warming level.
    QGroupBox* grWatch;
    QSpinBox* seWatchDays;
    QDoubleSpinBox* seWatchRate;
    QDoubleSpinBox* seWatchRise;

signals:
    // Any of the five check boxes was clicked: the hints switch runs.
    void checkBoxClicked();

private:
    OptionModel& options_;
};

} // namespace rof2
