#include "cli/progressbar.h"

#include "device/recordblock.h"

#include <algorithm>

#include <unistd.h>

namespace rof2::cli {

ProgressBar::ProgressBar(std::FILE* stream)
    : stream_(stream), active_(isatty(fileno(stream)) != 0) {}

ProgressBar::~ProgressBar() {
    Finish();
}

QString ProgressBar::Line(const ImportProgress& p) {
    int done = 0;
    int total = 0;
    QString caption;
    QString unit;
    if (p.phase == ImportPhase::Reading) {
        caption = QStringLiteral("Чтение памяти РОФ-2");
        total = kBlockCount;
        done = (p.position - p.minimum) / static_cast<int>(kBlockSize);
        unit = QStringLiteral("блоков");
    } else {
        caption = QStringLiteral("Удаление лишних записей");
        total = p.maximum - p.minimum;
        done = p.maximum - p.position;
        unit = QStringLiteral("записей");
    }
    done = std::clamp(done, 0, std::max(total, 0));
    const int filled = total > 0 ? done * kWidth / total : kWidth;
    const QString bar =
        QString(filled, QLatin1Char('#')) + QString(kWidth - filled, QLatin1Char('-'));
    return QStringLiteral("%1 [%2] %3/%4 %5")
        .arg(caption, bar)
        .arg(done, QString::number(total).size())
        .arg(total)
        .arg(unit);
}

void ProgressBar::Show(const ImportProgress& p) {
    if (!active_)
        return;
    const QString line = Line(p);
    if (line == last_)
        return;
    // A new phase starts on a line of its own; within one, the line is redrawn.
    if (drawn_ && p.phase != phase_)
        std::fputs("\n", stream_);
    phase_ = p.phase;
    last_ = line;
    std::fputs(("\r" + line).toUtf8().constData(), stream_);
    std::fflush(stream_);
    drawn_ = true;
}

void ProgressBar::Finish() {
    if (drawn_) {
        std::fputs("\n", stream_);
        std::fflush(stream_);
    }
    drawn_ = false;
    last_.clear();
}

} // namespace rof2::cli
