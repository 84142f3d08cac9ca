#pragma once
// The import's progress on a terminal: one line on stderr, drawn again in place
// as the blocks come in, then the trimming's countdown. Piped or redirected,
// stderr gets no bar (a log file would fill with carriage returns).
#include "operations/importreader.h"

#include <QString>

#include <cstdio>

namespace rof2::cli {

class ProgressBar {
public:
    static constexpr int kWidth = 40; // characters of the bar itself

    // Draws only when `stream` is a terminal.
    explicit ProgressBar(std::FILE* stream);
    ~ProgressBar(); // ends the line when one was drawn

    bool Active() const { return active_; }
    void Show(const ImportProgress& p);
    // Any other long task (the copy of a store): one phase of its own.
    void Show(const QString& caption, qint64 done, qint64 total, const QString& unit);
    void Finish();

    // The line for one step: "Чтение памяти РОФ-2 [####----]  123/511 блоков".
    static QString Line(const ImportProgress& p);
    static QString Line(const QString& caption, qint64 done, qint64 total, const QString& unit);

private:
    void Draw(const QString& line, const QString& phase);

    std::FILE* stream_;
    bool active_ = false;
    bool drawn_ = false;
    QString last_;
    QString phase_; // of the line drawn
};

} // namespace rof2::cli
