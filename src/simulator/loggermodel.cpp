#include "simulator/loggermodel.h"

#include "device/bcd.h"
#include "device/crc8.h"
#include "device/protocol.h"

#include <algorithm>
#include <cmath>

namespace rof2::sim {
namespace {

constexpr double kMsPerDay = 86400.0 * 1000.0;
constexpr size_t kMaxReply = 64;

// Local wall-clock fields of `t` as milliseconds of a zone-less time line.
double WallMs(const QDateTime& t) {
    return static_cast<double>(QDateTime(t.date(), t.time(), Qt::UTC).toMSecsSinceEpoch());
}

// Exact length (check byte included) of each request the logger understands.
std::optional<size_t> FrameLength(uint8_t code) {
    switch (code) {
    case kCmdReadMemory:
        return 5;
    case kCmdClearMemory:
    case kCmdReadParams:
    case kCmdReadClock:
        return 2;
    case kCmdSetClock:
        return 9;
    case kCmdWriteCorrection:
    case kCmdFinishClear:
        return 3;
    default:
        return std::nullopt;
    }
}

void PutWord(std::vector<uint8_t>& r, size_t at, uint16_t w) {
    r[at] = static_cast<uint8_t>(w & 0xFF);
    r[at + 1] = static_cast<uint8_t>(w >> 8);
}

uint16_t Scaled(double v, double scale, double lo, double hi) {
    const long x = std::lround(std::clamp(v * scale, lo, hi));
    return static_cast<uint16_t>(x);
}

} // namespace

LoggerModel::LoggerModel(Clock hostClock) : hostClock_(std::move(hostClock)) {
    memory_.fill(0xFF);
    const QDateTime now = hostClock_();
    anchorHostMs_ = now.toMSecsSinceEpoch();
    anchorWallMs_ = WallMs(now); // a logger fresh from the bench runs on the host's time
}

void LoggerModel::SetBlock(int index, const std::array<uint8_t, kBlockSize>& block) {
    if (index < 0 || index >= kBlockCount)
        return;
    const size_t at = kFirstBlockAddress + static_cast<size_t>(index) * kBlockSize;
    std::copy(block.begin(), block.end(), memory_.begin() + static_cast<std::ptrdiff_t>(at));
}

void LoggerModel::ClearMemory() {
    memory_.fill(0xFF);
}

double LoggerModel::DriftSecondsPerDay(int8_t correction, double baseSecondsPerDay) {
    // c * 4 crystal periods per minute, as a fraction of a minute, over a day.
    return baseSecondsPerDay + correction * 4.0 / (60.0 * 32768.0) * 86400.0;
}

QDateTime LoggerModel::DeviceTime() const {
    const QDateTime now = hostClock_();
    const double elapsedMs = static_cast<double>(now.toMSecsSinceEpoch() - anchorHostMs_);
    const double rate = 1.0 + DriftSecondsPerDay(correction_, baseDriftSecondsPerDay) / 86400.0;
    const auto wall = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::floor(anchorWallMs_ + elapsedMs * rate)), Qt::UTC);
    // Same fields, in the host clock's own kind of time.
    QDateTime t = now;
    t.setDate(wall.date());
    t.setTime(wall.time());
    return t;
}

void LoggerModel::Anchor(double deviceWallMs) {
    anchorHostMs_ = hostClock_().toMSecsSinceEpoch();
    anchorWallMs_ = deviceWallMs;
}

void LoggerModel::SetDeviceTime(const QDateTime& t) {
    Anchor(WallMs(t));
}

void LoggerModel::RestoreClock(const ClockState& c) {
    anchorWallMs_ = c.wallMs;
    anchorHostMs_ = c.hostMs;
    correction_ = c.correction;
}

void LoggerModel::SetCorrection(int8_t c) {
    // The time gathered under the old rate stays; only the rate from now on changes.
    Anchor(WallMs(DeviceTime()));
    correction_ = c;
}

bool LoggerModel::Removed() const {
    return faults.removeAfterExchanges > 0 && exchanges_ >= faults.removeAfterExchanges;
}

bool LoggerModel::AcceptWrite() {
    if (Removed())
        return false;
    if (faults.failWriteAtExchange > 0 && exchanges_ + 1 == faults.failWriteAtExchange) {
        ++exchanges_;
        return false;
    }
    return true;
}

std::optional<std::vector<uint8_t>> LoggerModel::HandleRequest(std::span<const uint8_t> frame) {
    if (Removed())
        return std::nullopt;
    ++exchanges_;
    if (faults.silentFromExchange > 0 && exchanges_ >= faults.silentFromExchange)
        return std::nullopt;

    // Only a finish-clear right after the clear command erases; anything else disarms it.
    const bool armed = clearArmed_;
    clearArmed_ = false;

    if (frame.size() < 2 || frame.size() > kFrameSize)
        return std::nullopt;
    const auto n = static_cast<uint8_t>(frame.size() - 1);
    if (frame[n] != static_cast<uint8_t>(~CalcCrc8(frame, n)))
        return std::nullopt;
    const auto length = FrameLength(frame[0]);
    if (!length || *length != frame.size())
        return std::nullopt;

    switch (frame[0]) {
    case kCmdReadMemory:
        return ReadMemoryReply(static_cast<uint16_t>(frame[1] | (frame[2] << 8)), frame[3]);
    case kCmdClearMemory:
        clearArmed_ = true;
        return std::vector<uint8_t>{0x00};
    case kCmdFinishClear:
        if (armed && frame[1] == kFinishClearKey)
            ClearMemory();
        return std::nullopt;
    case kCmdReadParams:
        return ParamsReply();
    case kCmdReadClock:
        return ClockReply();
    case kCmdSetClock: {
        // The reply is the clock as it stood when the command arrived: the host
        // compares it with the time it sent to see the drift since the last setting.
        auto before = ClockReply();
        SetClockFromFrame(frame);
        return before;
    }
    case kCmdWriteCorrection:
        SetCorrection(static_cast<int8_t>(frame[1]));
        return std::vector<uint8_t>{0x00, static_cast<uint8_t>(correction_)};
    default:
        return std::nullopt;
    }
}

std::vector<uint8_t> LoggerModel::ReadMemoryReply(uint16_t address, uint8_t length) {
    // The memory has 15 address lines: higher addresses wrap around, and one reply
    // frame carries at most 64 bytes.
    const size_t count = std::min<size_t>(length, kMaxReply);
    std::vector<uint8_t> reply(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t at = (address + i) % kMemorySize;
        uint8_t b = memory_[at];
        if (at >= kFirstBlockAddress) {
            const int block = static_cast<int>((at - kFirstBlockAddress) / kBlockSize);
            const uint32_t offset = (at - kFirstBlockAddress) % kBlockSize;
            if (offset >= 62 && std::find(faults.corruptBlocks.begin(), faults.corruptBlocks.end(),
                                          block) != faults.corruptBlocks.end())
                b = static_cast<uint8_t>(~b);
        }
        reply[i] = b;
    }
    // A read of a whole block that the fault spoils on the way.
    if (address >= kFirstBlockAddress && (address - kFirstBlockAddress) % kBlockSize == 0 &&
        count > 5) {
        const int block = static_cast<int>((address - kFirstBlockAddress) / kBlockSize);
        const auto spoiled = faults.spoiledReads.find(block);
        if (spoiled != faults.spoiledReads.end() && spoiled->second > 0) {
            --spoiled->second;
            reply[5] ^= 0xA0; // the month's tens: no longer BCD, and the CRC no longer fits
        }
    }
    return reply;
}

std::vector<uint8_t> LoggerModel::ClockReply() const {
    const QDateTime t = DeviceTime();
    const QDate d = t.date();
    const QTime tm = t.time();
    std::vector<uint8_t> r(kClockReplySize, 0);
    ToBcd(static_cast<uint16_t>(tm.hour()), r[1]);
    ToBcd(static_cast<uint16_t>(tm.minute()), r[2]);
    ToBcd(static_cast<uint16_t>(tm.second()), r[3]);
    ToBcd(static_cast<uint16_t>(d.day()), r[4]);
    ToBcd(static_cast<uint16_t>(d.month()), r[5]);
    ToBcd(static_cast<uint16_t>(((d.year() % 100) + 100) % 100), r[6]);
    r[7] = static_cast<uint8_t>(d.dayOfWeek() - 1);
    r[8] = static_cast<uint8_t>(correction_);
    return r;
}

std::vector<uint8_t> LoggerModel::ParamsReply() const {
    std::vector<uint8_t> r(9, 0);
    const long t = std::lround(std::clamp(temperature * 256.0, -32768.0, 32767.0));
    PutWord(r, 3, static_cast<uint16_t>(static_cast<int16_t>(t)));
    PutWord(r, 5, Scaled(voltage, 1000.0, 0, 65535));
    PutWord(r, 7, Scaled(chargeCurrent, 10.0, 0, 65535));
    return r;
}

bool LoggerModel::SetClockFromFrame(std::span<const uint8_t> frame) {
    // Hour, minute, second, day, month, year; the weekday byte is not kept, the
    // logger works it out from the date. Fields that do not form a real date and
    // time leave the clock as it was.
    uint8_t f[6] = {};
    for (size_t i = 0; i < 6; ++i) {
        if (!FromBcd(frame[1 + i], f[i]))
            return false;
    }
    const QDate date(2000 + f[5], f[4], f[3]);
    const QTime time(f[0], f[1], f[2]);
    if (!date.isValid() || !time.isValid())
        return false;
    Anchor(static_cast<double>(QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch()));
    return true;
}

} // namespace rof2::sim
