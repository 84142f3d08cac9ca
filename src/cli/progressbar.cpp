/*
 * Draws a progress line on a stream that is a terminal and redraws it in place with a carriage
 * return. Show builds the text and Draw writes it, skipping a line equal to the last one. When the
 * phase changes, Draw starts a new line first. Finish ends the current line and forgets it, and
 * the destructor calls Finish. When the stream is not a terminal, Show draws nothing.
 */
#include "cli/progressbar.h"

#include "device/recordblock.h"

#include <algorithm>

#include <unistd.h>

namespace rof2::cli {

// Whether the stream is a terminal is decided once, here, and never checked again.
ProgressBar::ProgressBar(std::FILE* stream)
    : stream_(stream), active_(isatty(fileno(stream)) != 0) {}

ProgressBar::~ProgressBar() {
    Finish();
}

// Reading counts whole blocks from the start offset, out of kBlockCount. Trimming counts down:
// with minimum 100, maximum 300 and position 250, it shows 50/200 records.
QString ProgressBar::Line(const ImportProgress& p) {
    if (p.phase == ImportPhase::Reading)
        return Line(QStringLiteral("Чтение памяти РОФ-2"),
                    (p.position - p.minimum) / static_cast<int>(kBlockSize), kBlockCount,
                    QStringLiteral("блоков"));
    return Line(QStringLiteral("Удаление лишних записей"), p.maximum - p.position,
                p.maximum - p.minimum, QStringLiteral("записей"));
}

QString ProgressBar::Line(const QString& caption, qint64 done, qint64 total, const QString& unit) {
    // done is held within 0..total. A total of zero or less draws a full bar. Example: done 50,
    // total 200 gives 50*40/200 = 10 '#' followed by 30 '-'.
    done = std::clamp<qint64>(done, 0, std::max<qint64>(total, 0));
    const qint64 filled = total > 0 ? done * kWidth / total : kWidth;
    const QString bar =
        QString(filled, QLatin1Char('#')) + QString(kWidth - filled, QLatin1Char('-'));
    // done is padded to the number of digits in total, so "  5/511" keeps the line the same length
    // as it grows.
    return QStringLiteral("%1 [%2] %3/%4 %5")
        .arg(caption, bar)
        .arg(done, QString::number(total).size())
        .arg(total)
        .arg(unit);
}

void ProgressBar::Show(const ImportProgress& p) {
    if (active_)
        Draw(Line(p), p.phase == ImportPhase::Reading ? QStringLiteral("reading")
                                                      : QStringLiteral("trimming"));
}

void ProgressBar::Show(const QString& caption, qint64 done, qint64 total, const QString& unit) {
    if (active_)
        Draw(Line(caption, done, total, unit), caption);
}

// Skipping an identical line avoids rewriting the terminal on every step that doesn't change the
// numbers.
void ProgressBar::Draw(const QString& line, const QString& phase) {
    if (line == last_)
        return;
    // A new phase starts on a line of its own; within one, the line is redrawn.
    if (drawn_ && phase != phase_)
        std::fputs("\n", stream_);
    phase_ = phase;
    last_ = line;
    std::fputs(("\r" + line).toUtf8().constData(), stream_);
    std::fflush(stream_);
    drawn_ = true;
}

// Resets the state, so the next Show starts a fresh line, and a second Finish prints nothing more.
void ProgressBar::Finish() {
    if (drawn_) {
        std::fputs("\n", stream_);
        std::fflush(stream_);
    }
    drawn_ = false;
    last_.clear();
}

} // namespace rof2::cli
