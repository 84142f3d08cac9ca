#include "views/arrowspinbox.h"

#include <QApplication>
#include <QLineEdit>

namespace rof2 {

ArrowSpinBox::ArrowSpinBox(int minimum, int maximum, int step, QWidget* parent) : QSpinBox(parent) {
    setRange(minimum, maximum);
    setSingleStep(step);
    lineEdit()->setReadOnly(true); // arrows only
    setAlignment(Qt::AlignRight);
    Beep = [] { QApplication::beep(); };
}

void ArrowSpinBox::stepBy(int steps) {
    if (locked_) {
        if (Beep)
            Beep();
        return;
    }
    // One step per press, whatever the platform asks for (Page Up and the like).
    QSpinBox::stepBy(steps > 0 ? 1 : -1);
}

QAbstractSpinBox::StepEnabled ArrowSpinBox::stepEnabled() const {
    // A locked field keeps its arrows active, so that pressing them beeps.
    return locked_ ? (StepUpEnabled | StepDownEnabled) : QSpinBox::stepEnabled();
}

} // namespace rof2
