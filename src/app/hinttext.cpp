/*
 * Converts hint line breaks for display and keeps the raw hint on the widget.
 */
#include "app/hinttext.h"

#include <QVariant>
#include <QWidget>

namespace rof2 {

QString ForScreen(QString text) {
    // Pairs first, else "\r\n" would become two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void SetHint(QWidget* w, const QString& hint) {
    w->setProperty("hint", hint);
    w->setToolTip(ForScreen(hint));
}

} // namespace rof2
