#pragma once
// Hints and message texts keep their line breaks as the program writes them
// ("\r\n" in hints, "\r" alone in messages); what Qt puts on screen wants "\n".
#include <QString>

class QWidget;

namespace rof2 {

QString ForScreen(QString text);

// Gives `w` its hint: kept as written in the "hint" property (tests read it there),
// shown as a tool tip.
void SetHint(QWidget* w, const QString& hint);

} // namespace rof2
