#include "views/textpane.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>

namespace rof2 {

TextPane::TextPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setContextMenuPolicy(Qt::NoContextMenu);
    // The oldest lines go first once the pane is full.
    setMaximumBlockCount(kMaxLines);
    QFont f(QStringLiteral("Monospace"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSize(8);
    setFont(f);
}

void TextPane::AppendLine(const QString& line) {
    appendPlainText(line);
    // The cursor decides where the pane scrolls (also when it is shown later): keep it at
    // the start of the newest line, or of the first one for a pane read from the top.
    QTextCursor c = textCursor();
    c.movePosition(KeepTop ? QTextCursor::Start : QTextCursor::End);
    c.movePosition(QTextCursor::StartOfBlock);
    setTextCursor(c);
    horizontalScrollBar()->setValue(0);
}

void TextPane::mousePressEvent(QMouseEvent* e) {
    if (OnRightClear && (e->buttons() & Qt::RightButton)) {
        clear();
        OnRightClear();
        return;
    }
    QPlainTextEdit::mousePressEvent(e);
}

} // namespace rof2
