#pragma once
// Number fields of the options tab: no typing, the value moves only by the arrows
// (or the wheel), one step at a time. A locked field keeps its value and only beeps
// at its arrows; its value comes from the settings file alone.
#include <QSpinBox>

#include <functional>

namespace rof2 {

class ArrowSpinBox : public QSpinBox {
    Q_OBJECT
public:
    ArrowSpinBox(int minimum, int maximum, int step, QWidget* parent = nullptr);

    void SetLocked(bool locked) { locked_ = locked; }
    bool Locked() const { return locked_; }
    std::function<void()> Beep; // the system beep unless a test puts its own here

    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;

private:
    bool locked_ = false;
};

} // namespace rof2
