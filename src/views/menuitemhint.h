#pragma once
// The hint window of the menu: shows the hint of the highlighted menu item near
// the cursor after the hint delay and hides it after the hint hiding time,
// both counted from the moment the item was highlighted.
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <functional>

class QAction;

namespace rof2 {

class TMenuItemHint : public QLabel {
    Q_OBJECT
public:
    static constexpr int kHintDelayMs = 500;

    // hideAfterMs: the program's hint hiding time, read once here; 0 never hides.
    TMenuItemHint(QWidget* owner, int hideAfterMs);
    ~TMenuItemHint() override;

    // The hint of a menu item; empty for items without one.
    static QString HintOf(const QAction* item);

    // A menu item was highlighted, or none (the menu closed).
    void DoActivateHint(QAction* item);
    void ShowTime();
    void HideTime();

    QAction* ActiveItem() const { return active_; }
    bool ShowPending() const { return showTimer_.isActive(); }
    bool HidePending() const { return hideTimer_.isActive(); }
    int HideInterval() const { return hideTimer_.interval(); }

    // Where the hint goes; the mouse cursor unless a test puts it elsewhere.
    std::function<QPoint()> CursorPos;

private:
    QPointer<QAction> active_;
    QTimer showTimer_;
    QTimer hideTimer_;
};

} // namespace rof2
