#pragma once
// A navigator bar over a table grid: first, previous, next, last, add, delete,
// edit, save, cancel and refresh, as painted buttons with their hints. It owns
// no data: the owner reacts to clicked() and sets the enabled states.
#include <QToolButton>
#include <QWidget>

#include <array>

namespace rof2 {

class DbNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First = 0, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    static constexpr int kButtonCount = Refresh + 1;
    static constexpr int kButtonWidth = 25;
    static constexpr int kButtonHeight = 25;

    explicit DbNavigator(QWidget* parent = nullptr);

    QToolButton* ButtonAt(Button b) const { return buttons_[static_cast<size_t>(b)]; }
    // Hints in button order; line breaks as the program keeps them.
    void SetHints(const std::array<QString, kButtonCount>& hints);
    void SetButtonEnabled(Button b, bool enabled);
    // Presses a button as the user would (tests and keyboard short-cuts).
    void Click(Button b);

signals:
    void clicked(rof2::DbNavigator::Button button);

private:
    std::array<QToolButton*, kButtonCount> buttons_{};
};

} // namespace rof2
