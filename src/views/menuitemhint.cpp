/*
 * Shows a menu item's hint in a label styled like a tool tip. DoActivateHint starts the show
 * timer, and the hide timer too when its time is above 0, so both times count from the moment the
 * item was highlighted. ShowTime sizes the label to the hint and places it by the cursor, HideTime
 * hides it, and active_ carries the item between these calls.
 */
#include "views/menuitemhint.h"

#include <QAction>
#include <QCursor>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QToolTip>

namespace rof2 {

TMenuItemHint::TMenuItemHint(QWidget* owner, int hideAfterMs)
    : QLabel(owner, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("MenuItemHint"));
    setPalette(QToolTip::palette());
    setAutoFillBackground(true);
    setFont(QToolTip::font());
    setMargin(2);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    CursorPos = [] { return QCursor::pos(); };
    showTimer_.setSingleShot(true);
    showTimer_.setInterval(kHintDelayMs);
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(hideAfterMs);
    connect(&showTimer_, &QTimer::timeout, this, &TMenuItemHint::ShowTime);
    connect(&hideTimer_, &QTimer::timeout, this, &TMenuItemHint::HideTime);
}

TMenuItemHint::~TMenuItemHint() {
    showTimer_.stop();
    hideTimer_.stop();
    hide();
}

QString TMenuItemHint::HintOf(const QAction* item) {
    return item ? item->property("hint").toString() : QString();
}

void TMenuItemHint::DoActivateHint(QAction* item) {
    hide();
    hideTimer_.stop();
    // Each new highlight hides the previous hint first; an item without a hint, or none, clears
    // active_ and cancels a pending show.
    if (item && !HintOf(item).isEmpty()) {
        active_ = item;
        showTimer_.start();
        // A hiding time of 0 never fires: the hint then stays until the next item.
        if (hideTimer_.interval() > 0)
            hideTimer_.start();
    } else {
        active_ = nullptr;
        showTimer_.stop();
    }
}

void TMenuItemHint::ShowTime() {
    showTimer_.stop();
    const QString hint = HintOf(active_);
    if (hint.isEmpty())
        return;
    // Any of the three break styles ends a line, so a hint written with "\r\n" shows one line per
    // break.
    const QStringList lines = hint.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    const QFontMetrics fm(font());
    int width = 0;
    for (const QString& l : lines)
        width = std::max(width, fm.horizontalAdvance(l));
    const int height = fm.height() * static_cast<int>(lines.size());
    const QPoint c = CursorPos();
    setText(lines.join(QLatin1Char('\n')));
    // The label goes 16 pixels right of and below the cursor, with room added around the text: two
    // lines at a 15-pixel line height give a label 34 high.
    setGeometry(c.x() + 16, c.y() + 16, width + 6, height + 4);
    show();
    raise();
}

void TMenuItemHint::HideTime() {
    hide();
    hideTimer_.stop();
}

} // namespace rof2
