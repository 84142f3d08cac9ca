#pragma once
// Hints and message texts keep their line breaks as the program writes them
// ("\r\n" in hints, "\r" alone in messages); what Qt puts on screen wants "\n".
#include <QRect>
#include <QString>

class QPoint;
class QWidget;

namespace rof2 {

QString ForScreen(QString text);

// Gives `w` its hint: kept as written in the "hint" property (tests read it there),
// shown as a tool tip.
void SetHint(QWidget* w, const QString& hint);

// The program's hint hiding time (HintHidePause, ms), one value for every hint the
// program shows; 0 or below means a hint stays until the pointer leaves it.
void SetHintHidePause(int ms);
int HintHidePause();
// How long QToolTip is to keep a hint up for a hiding time: the time itself, or,
// for 0 and below, longer than any session (Qt would take 0 as "its own default").
int ToolTipDisplayTime(int hintHidePause);

// Shows a hint as a tool tip for the program's hint hiding time.
void ShowHint(const QPoint& globalPos, const QString& text, QWidget* w, const QRect& rect = {});

} // namespace rof2
