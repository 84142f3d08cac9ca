/*
 * Holds one hint hiding time for the whole program and puts hints on screen. SetHint keeps the
 * text as written and sets a tool tip with "\n" breaks, while ShowHint shows a tool tip for as
 * long as ToolTipDisplayTime makes of the stored pause.
 */
#include "views/hinttext.h"

#include "settings/settingstable.h"

#include <QToolTip>
#include <QVariant>
#include <QWidget>

#include <limits>

namespace rof2 {

namespace {
int hintHidePause = SettingDefault(SettingKey::HintHidePause);
} // namespace

QString ForScreen(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // This runs after the pair replacement, so "\r\n" becomes a single break, not two.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void SetHint(QWidget* w, const QString& hint) {
    w->setProperty("hint", hint);
    w->setToolTip(ForScreen(hint));
}

void SetHintHidePause(int ms) {
    hintHidePause = ms;
}

int HintHidePause() {
    return hintHidePause;
}

int ToolTipDisplayTime(int pause) {
    // About 24 days: the tip still goes when the pointer leaves or another one comes.
    return pause > 0 ? pause : std::numeric_limits<int>::max();
}

void ShowHint(const QPoint& globalPos, const QString& text, QWidget* w, const QRect& rect) {
    QToolTip::showText(globalPos, text, w, rect, ToolTipDisplayTime(hintHidePause));
}

} // namespace rof2
