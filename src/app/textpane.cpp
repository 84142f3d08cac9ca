/*
 * A read-only, unwrapped, monospaced log pane with both scroll bars always shown. When
 * OnRightClear is set, a right-button press clears the pane and calls it instead of the normal
 * press handling.
 */
#include "app/textpane.h"

#include <QMouseEvent>

namespace rof2 {

TextPane::TextPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setContextMenuPolicy(Qt::NoContextMenu);
    QFont f(QStringLiteral("Monospace"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSize(8);
    setFont(f);
}

void TextPane::AppendLine(const QString& line) {
    appendPlainText(line);
}

void TextPane::mousePressEvent(QMouseEvent* e) {
    if (OnRightClear && (e->buttons() & Qt::RightButton)) {
        clear();
        // Called after clearing, so the callback finds the pane already empty.
        OnRightClear();
        return;
    }
    QPlainTextEdit::mousePressEvent(e);
}

} // namespace rof2
