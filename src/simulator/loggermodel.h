#pragma once
// A model of the logger: its memory of record blocks, its clock with the rate
// correction, its battery, memory clearing, and injected faults. One model
// serves the unit tests, the emulated USB device, the benchmarks and the
// program's --simulate mode.
#include "device/recordblock.h"

#include <QDateTime>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace rof2::sim {

class LoggerModel {
public:
    using Clock = std::function<QDateTime()>;
    explicit LoggerModel(Clock hostClock = [] { return QDateTime::currentDateTime(); });

    // One request frame as it arrives on pipe 0x01 (check byte included, and
    // exactly as long as its command). Returns the reply for pipe 0x81, or nothing
    // when the logger stays silent (wrong check byte or length, unknown command, a
    // command without reply, an injected fault). Memory reads wrap at 32 KiB and
    // give at most 64 bytes; a set-clock answers with the clock as it was before the
    // setting, and one whose fields are no real date and time leaves the clock
    // alone. Not thread-safe: a caller on another thread (the USB emulation)
    // serialises its calls.
    std::optional<std::vector<uint8_t>> HandleRequest(std::span<const uint8_t> frame);

    // --- Memory: 32 KiB, blocks of 64 bytes from address 64 on; erased (0xFF) at start ---
    std::array<uint8_t, kMemorySize>& Memory() { return memory_; }
    const std::array<uint8_t, kMemorySize>& Memory() const { return memory_; }
    void SetBlock(int index, const std::array<uint8_t, kBlockSize>& block); // index 0..510
    void SetRecord(int index, const RecordBlock& r) { SetBlock(index, EncodeBlock(r)); }
    void ClearMemory(); // every record flag becomes 0xFF (the whole memory is erased)

    // --- Clock ---
    QDateTime DeviceTime() const;           // host clock + offset + drift by the correction
    void SetDeviceTime(const QDateTime& t); // as the set-clock command does
    int8_t Correction() const { return correction_; }
    void SetCorrection(int8_t c);
    // Drift per day in seconds (positive: the clock gains) for a correction: the
    // logger adds c * 4 periods of its 32768 Hz crystal to every minute, so a
    // positive correction speeds a slow clock up (one unit is about 2.03 ppm,
    // 0.176 s a day).
    static double DriftSecondsPerDay(int8_t correction, double baseSecondsPerDay);
    double baseDriftSecondsPerDay = 0; // the crystal's own error, positive: gains
    // The clock as it stands, so that it can be kept while the program is not
    // running and go on counting from there: the logger's wall time (its local
    // fields read as UTC, in ms) at a host instant, and its correction.
    struct ClockState {
        double wallMs = 0;
        qint64 hostMs = 0;
        int8_t correction = 0;
    };
    ClockState SavedClock() const { return {anchorWallMs_, anchorHostMs_, correction_}; }
    void RestoreClock(const ClockState& c);

    // --- Battery and temperature ---
    double temperature = 21.5; // deg C
    double voltage = 3.9;      // volts
    double chargeCurrent = 0;  // C / 10; non-zero while charging

    // --- Faults ---
    // Every write is one exchange, counted from 1, whether it goes through or not.
    struct Faults {
        // From exchange N on the logger neither acts on a request nor answers it; 0 = off.
        int silentFromExchange = 0;
        int failWriteAtExchange = 0; // the write of exchange N fails; 0 = off
        // Gone once N exchanges are done (the reply of exchange N still arrives); 0 = off.
        int removeAfterExchanges = 0;
        std::vector<int> corruptBlocks; // block indexes answered with a damaged CRC
        // Block index -> how many of its next reads arrive spoiled on the way (the
        // month byte damaged, the CRC left as sent); each read uses one up.
        std::map<int, int> spoiledReads;
    } faults;
    int exchanges() const { return exchanges_; }
    // Called by a backend for every write before HandleRequest; tells whether the
    // write goes through. A failed write counts as an exchange of its own.
    bool AcceptWrite();
    bool Removed() const;

private:
    std::vector<uint8_t> ReadMemoryReply(uint16_t address, uint8_t length);
    std::vector<uint8_t> ClockReply() const;
    std::vector<uint8_t> ParamsReply() const;
    bool SetClockFromFrame(std::span<const uint8_t> frame);
    void Anchor(double deviceWallMs); // restarts the drift from the device time given

    Clock hostClock_;
    std::array<uint8_t, kMemorySize> memory_{};
    // The clock keeps counting real time when the host's wall clock jumps (daylight
    // saving), so it is anchored to an instant: its own wall time (local fields read
    // as UTC) at the host instant of the last set or correction change.
    double anchorWallMs_ = 0;
    qint64 anchorHostMs_ = 0;
    int8_t correction_ = 0;
    bool clearArmed_ = false; // 0x30 seen, waiting for 0x89 0x76
    int exchanges_ = 0;
};

} // namespace rof2::sim
