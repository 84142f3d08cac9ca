#pragma once
// Realistic memory images for the simulated logger, made from a seed.
#include "simulator/loggermodel.h"

#include <QDateTime>
#include <cstdint>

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
};

// Fills the model's memory: suspensions measured in turn, daily temperature
// cycles, one slowly warming spot, a few absent sensors and empty blocks.
// Records fill the blocks oldest first from block 0, with the empty blocks among
// them; RecN counts up from firstRecN (24 bits) and the newest record is at `end`,
// each round of suspensions one interval before the next, one minute apart within
// a round. Records are cut to 511 and empty blocks to what is left. The same
// options give the same memory.
void GenerateImage(LoggerModel& model, const ImageOptions& options);

} // namespace rof2::sim
