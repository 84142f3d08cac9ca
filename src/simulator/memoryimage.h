#pragma once
// Realistic memory images for the simulated logger, made from a seed.
#include "simulator/loggermodel.h"

#include <QDateTime>
#include <cstdint>
#include <vector>

namespace rof2::sim {

struct ImageOptions {
    uint32_t seed = 1;
    QDateTime end = QDateTime::currentDateTime(); // time of the newest record
    int records = 480;                            // records written (at most 511)
    int suspensions = 5;                          // each with 3..24 sensors
    int intervalMinutes = 360;                    // between two rounds of measurement
    int emptyBlocks = 4;                          // erased blocks scattered among the records
    int absentSensors = 3;                        // levels that never answer
    uint32_t firstRecN = 1;
    // One sensor and, at half the rate, its neighbours warm steadily over the recorded
    // span. Off gives the daily cycles and the noise alone (the same draws either way).
    bool warmingSpot = true;
};

class Draw;

// Where an image ends: what a logger that goes on measuring continues from.
struct ImageSummary {
    int usedBlocks = 0; // blocks written, records and erased ones; the next goes after them
    uint32_t nextRecN = 1;
    QDateTime nextRound; // when the first suspension of the next round is measured
};

// The suspensions a seed gives and how each of them measures: GenerateImage makes
// its records from it, and a logger that goes on measuring makes the later ones.
class MeasurementPlan {
public:
    explicit MeasurementPlan(const ImageOptions& options);
    int Suspensions() const { return static_cast<int>(suspensions_.size()); }
    // The record of suspension `turn` (0 = the first of a round) measured at `at`.
    // The same arguments give the same record.
    RecordBlock Measure(int turn, const QDateTime& at, uint32_t recN) const;
    // Where the warming spot sits: its suspension's number (0 when there is none) and its
    // level, 1 ... 24; and how many degrees it gains over the recorded span.
    int WarmingSuspension() const;
    int WarmingLevel() const { return spot_.level + 1; }
    double WarmingRise() const { return spot_.rise; }

    struct Suspension {
        int number = 1; // PodvN
        int sensors = 3;
        double base = 10;         // mean temperature of the top level
        double depthStep = 0;     // change per level downwards
        std::vector<bool> absent; // per level: the sensor never answers
    };

private:
    friend ImageSummary GenerateImage(LoggerModel&, const ImageOptions&);
    MeasurementPlan(const ImageOptions& options, Draw& draw);
    void Make(const ImageOptions& options, Draw& draw);
    RecordBlock Make(int turn, const QDateTime& at, uint32_t recN, double age, Draw& draw) const;

    struct WarmSpot {
        int suspension = 0;
        int level = 0;   // 0-based
        double rise = 0; // deg C over the whole recorded span
    };
    uint32_t seed_ = 1;
    std::vector<Suspension> suspensions_;
    WarmSpot spot_;
};

// Fills the model's memory: suspensions measured in turn, daily temperature
// cycles, one slowly warming spot, a few absent sensors and empty blocks.
// Records fill the blocks oldest first from block 0, with the empty blocks among
// them; RecN counts up from firstRecN (24 bits) and the newest record is at `end`,
// each round of suspensions one interval before the next, one minute apart within
// a round. Records are cut to 511 and empty blocks to what is left. The same
// options give the same memory.
ImageSummary GenerateImage(LoggerModel& model, const ImageOptions& options);

} // namespace rof2::sim
