#include "simulator/memoryimage.h"

#include "device/qdevicetime.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace rof2::sim {

// Draws from mt19937 directly: the distributions of the standard library differ
// between implementations, and an image must be the same for a seed everywhere.
class Draw {
public:
    explicit Draw(uint32_t seed) : gen_(seed) {}
    int Int(int lo, int hi) { // lo..hi inclusive
        const auto span = static_cast<uint32_t>(hi - lo + 1);
        return lo + static_cast<int>(gen_() % span);
    }
    double Real(double lo, double hi) { return lo + (hi - lo) * (gen_() / 4294967296.0); }

private:
    std::mt19937 gen_;
};

namespace {

using Suspension = MeasurementPlan::Suspension;

std::vector<Suspension> MakeSuspensions(Draw& draw, int count) {
    std::vector<int> numbers;
    while (static_cast<int>(numbers.size()) < count) {
        const int n = draw.Int(1, std::max(40, count));
        if (std::find(numbers.begin(), numbers.end(), n) == numbers.end())
            numbers.push_back(n);
    }
    std::vector<Suspension> list;
    for (int n : numbers) {
        Suspension s;
        s.number = n;
        s.sensors = draw.Int(3, kMaxLevels);
        s.base = draw.Real(6.0, 16.0);
        s.depthStep = draw.Real(-0.4, 0.2);
        s.absent.assign(static_cast<size_t>(s.sensors), false);
        list.push_back(s);
    }
    return list;
}

} // namespace

MeasurementPlan::MeasurementPlan(const ImageOptions& options) : seed_(options.seed) {
    Draw draw(options.seed);
    Make(options, draw);
}

MeasurementPlan::MeasurementPlan(const ImageOptions& options, Draw& draw) : seed_(options.seed) {
    Make(options, draw);
}

void MeasurementPlan::Make(const ImageOptions& options, Draw& draw) {
    const int suspensionCount = std::clamp(options.suspensions, 1, 255);
    suspensions_ = MakeSuspensions(draw, suspensionCount);

    // Absent sensors: levels that never answer in any record of their suspension.
    int totalLevels = 0;
    for (const Suspension& s : suspensions_)
        totalLevels += s.sensors;
    for (int placed = 0; placed < std::min(options.absentSensors, totalLevels - 1);) {
        Suspension& s = suspensions_[static_cast<size_t>(draw.Int(0, suspensionCount - 1))];
        auto level = s.absent.begin() + draw.Int(0, s.sensors - 1);
        if (!*level) {
            *level = true;
            ++placed;
        }
    }

    // The warming spot sits on a sensor that answers.
    spot_.rise = draw.Real(6.0, 12.0);
    spot_.suspension = -1;
    for (int tries = 0; tries < 1000 && spot_.suspension < 0; ++tries) {
        const int si = draw.Int(0, suspensionCount - 1);
        const Suspension& s = suspensions_[static_cast<size_t>(si)];
        const int level = draw.Int(0, s.sensors - 1);
        if (!s.absent[static_cast<size_t>(level)]) {
            spot_.suspension = si;
            spot_.level = level;
        }
    }
    // Drawn all the same, so that switching the spot off changes nothing else.
    if (!options.warmingSpot)
        spot_.suspension = -1;
}

int MeasurementPlan::WarmingSuspension() const {
    return spot_.suspension >= 0 ? suspensions_[static_cast<size_t>(spot_.suspension)].number : 0;
}

RecordBlock MeasurementPlan::Make(int turn, const QDateTime& at, uint32_t recN, double age,
                                  Draw& draw) const {
    const Suspension& s = suspensions_[static_cast<size_t>(turn)];
    // Daily cycle with its warmest hour in the afternoon; damped downwards.
    const double hour = at.time().hour() + at.time().minute() / 60.0;
    const double day = std::sin(2 * std::numbers::pi * (hour - 9.0) / 24.0);

    RecordBlock r;
    r.dateTime = ToDeviceDateTime(at);
    r.recN = recN & 0xFFFFFF;
    r.podvN = s.number;
    r.sensCnt = s.sensors;
    r.tDev = 18.0 + 4.0 * day + draw.Real(-0.3, 0.3);
    for (int level = 0; level < s.sensors; ++level) {
        if (s.absent[static_cast<size_t>(level)])
            continue;
        double t = s.base + s.depthStep * level + 2.0 * day / (1.0 + level) + draw.Real(-0.1, 0.1);
        if (turn == spot_.suspension) {
            const int dist = std::abs(level - spot_.level);
            if (dist <= 1)
                t += spot_.rise * age / (1 + dist);
        }
        r.t[static_cast<size_t>(level)] = t;
    }
    return r;
}

RecordBlock MeasurementPlan::Measure(int turn, const QDateTime& at, uint32_t recN) const {
    // Each record draws its own noise, so the same record comes out the same
    // whenever it is measured; the warming spot stays at its full rise.
    Draw draw(seed_ ^ (recN * 2654435761u));
    return Make(std::clamp(turn, 0, Suspensions() - 1), at, recN, 1.0, draw);
}

ImageSummary GenerateImage(LoggerModel& model, const ImageOptions& options) {
    Draw draw(options.seed);
    model.ClearMemory();

    const int records = std::clamp(options.records, 0, kBlockCount);
    const int empties = std::clamp(options.emptyBlocks, 0, kBlockCount - records);
    const int interval = std::max(1, options.intervalMinutes);

    const MeasurementPlan plan(options, draw);
    const int suspensionCount = plan.Suspensions();

    // Blocks in writing order: records oldest first, with erased blocks among them.
    const int used = records + empties;
    std::vector<bool> emptySlot(static_cast<size_t>(used), false);
    for (int placed = 0; placed < empties;) {
        const auto at = static_cast<size_t>(draw.Int(0, used - 1));
        if (!emptySlot[at]) {
            emptySlot[at] = true;
            ++placed;
        }
    }

    // Each round measures every suspension in turn, one minute apart; the last
    // suspension of the newest round is the newest record, at `end`.
    const double spanMinutes =
        std::max(1.0, static_cast<double>(records) / suspensionCount * interval);
    int record = 0; // 0 = oldest
    for (int slot = 0; slot < used; ++slot) {
        if (emptySlot[static_cast<size_t>(slot)])
            continue;
        const int fromNewest = records - 1 - record;
        const int round = fromNewest / suspensionCount;
        const int turn = suspensionCount - 1 - fromNewest % suspensionCount;
        const qint64 minutesBack =
            static_cast<qint64>(round) * interval + (suspensionCount - 1 - turn);
        const QDateTime at = options.end.addSecs(-minutesBack * 60);
        const double age = 1.0 - minutesBack / spanMinutes; // 0 oldest .. 1 newest
        model.SetRecord(slot, plan.Make(turn, at, options.firstRecN + static_cast<uint32_t>(record),
                                        age, draw));
        ++record;
    }

    ImageSummary summary;
    summary.usedBlocks = used;
    summary.nextRecN = (options.firstRecN + static_cast<uint32_t>(records)) & 0xFFFFFF;
    summary.nextRound =
        options.end.addSecs((static_cast<qint64>(interval) - (suspensionCount - 1)) * 60);
    return summary;
}

} // namespace rof2::sim
