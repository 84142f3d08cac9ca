#pragma once
// The logger of the demo mode, kept between runs of the program in one file of
// the data folder: its memory, its clock and when it measures next. While the
// program is not running the logger goes on measuring by its own clock, so a
// start finds exactly the records measured since the last run, and none when
// no measurement has come due.
#include "simulator/loggermodel.h"
#include "simulator/memoryimage.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace rof2::sim {

class DemoLogger {
public:
    // The file beside the database.
    static inline const QString kFileName = QStringLiteral("simulator.bin");

    // `model` must outlive the demo logger; `path` is the file it is kept in.
    DemoLogger(LoggerModel& model, QString path);

    // Loads the kept logger into the model and lets it measure what has come due
    // since. Without a file, or with one that cannot be used, the model gets a
    // fresh image made from `fresh` instead. Returns the lines for the log: why a
    // file was not used (empty when it was used or there was none).
    QStringList Start(const ImageOptions& fresh);

    // Writes the records that have come due by the logger's clock into its
    // memory, oldest first, after the last one written (round the memory);
    // returns how many records came due.
    qint64 Measure();

    // Writes the logger to its file, whole or not at all. False, with the reason
    // in `error`, when it could not be written.
    bool Save(QString* error = nullptr) const;

    const QString& Path() const { return path_; }
    // The logger's wall time of the next record to be measured.
    QDateTime NextMeasurement() const;

private:
    bool Load(QString& why);
    void MakeFresh(const ImageOptions& fresh);

    LoggerModel& model_;
    QString path_;
    ImageOptions plan_;      // seed, suspensions and interval of the measurements
    qint64 nextRoundMs_ = 0; // wall time (local fields as UTC) of the next round's first record
    int nextTurn_ = 0;       // the suspension measured next, 0 = first of the round
    uint32_t nextRecN_ = 1;
    int nextSlot_ = 0; // the block written next
};

} // namespace rof2::sim
