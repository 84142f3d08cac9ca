#pragma once
// A read-only text pane with both scroll bars and no word wrap that the device
// link writes into: the connection log, the descriptor pane and the log pane.
#include "device/textsink.h"

#include <QPlainTextEdit>

#include <functional>

namespace rof2 {

class TextPane : public QPlainTextEdit, public TextSink {
    Q_OBJECT
public:
    // The panes keep only their newest lines: the battery poll alone adds three
    // lines every 2 s for as long as a logger is plugged in. 5,000 lines hold a
    // whole import of 511 blocks (about 1,550 lines) and half an hour of polls
    // after it, in a few megabytes.
    static constexpr int kMaxLines = 5000;

    explicit TextPane(QWidget* parent = nullptr);
    void AppendLine(const QString& line) override;
    void Clear() override { clear(); }

    // When set, a press while the right button is down empties the pane and
    // then calls this (the log pane restarts the exchange numbering).
    std::function<void()> OnRightClear;
    // The descriptor pane is read from its top; the logs follow their newest line.
    bool KeepTop = false;

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

} // namespace rof2
