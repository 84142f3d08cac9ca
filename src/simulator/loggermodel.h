#pragma once
// A model of the logger: its memory of record blocks, its clock with the rate
// correction, its battery, memory clearing, and injected faults. One model
// serves the unit tests, the emulated USB device, the benchmarks and the
// program's --simulate mode.
#include "device/recordblock.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace rof2::sim {

class LoggerModel {
public:
    using Clock = std::function<QDateTime()>;
    explicit LoggerModel(Clock hostClock = [] { return QDateTime::currentDateTime(); });

    // One request frame as it arrives on pipe 0x01 (check byte included).
    // Returns the reply for pipe 0x81, or nothing when the logger stays silent
    // (wrong check byte, a command without reply, an injected fault).
    std::optional<std::vector<uint8_t>> HandleRequest(std::span<const uint8_t> frame);

    // --- Memory: 32 KiB, blocks of 64 bytes from address 64 on ---
    std::array<uint8_t, kMemorySize>& Memory() { return memory_; }
    void SetBlock(int index, const std::array<uint8_t, kBlockSize>& block); // index 0..510
    void SetRecord(int index, const RecordBlock& r) { SetBlock(index, EncodeBlock(r)); }
    void ClearMemory(); // every record flag becomes 0xFF (the whole memory is erased)

    // --- Clock ---
    QDateTime DeviceTime() const;           // host clock + offset + drift by the correction
    void SetDeviceTime(const QDateTime& t); // as the set-clock command does
    int8_t Correction() const { return correction_; }
    void SetCorrection(int8_t c);
    // Drift per day in seconds for a correction: the logger slows or speeds its
    // 32768 Hz divider by c * 4 ticks per minute.
    static double DriftSecondsPerDay(int8_t correction, double baseSecondsPerDay);
    double baseDriftSecondsPerDay = 0; // the crystal's own error

    // --- Battery and temperature ---
    double temperature = 21.5; // deg C
    double voltage = 3.9;      // volts
    double chargeCurrent = 0;  // C / 10; non-zero while charging

    // --- Faults ---
    struct Faults {
        int silentFromExchange = 0; // no reply from exchange N on (1-based); 0 = off
        int failWriteAtExchange = 0;   // the write of exchange N fails; 0 = off
        int removeAfterExchanges = 0;  // unplugged after N exchanges; 0 = off
        std::vector<int> corruptBlocks; // block indexes answered with a damaged CRC
    } faults;
    int exchanges() const { return exchanges_; }
    // Called by a backend for every write; tells whether the write goes through.
    bool AcceptWrite();
    bool Removed() const;

private:
    Clock hostClock_;
    std::array<uint8_t, kMemorySize> memory_{};
    qint64 offsetMs_ = 0;            // device time - host time at the last set
    QDateTime setAtHost_;            // host time of the last set or correction change
    double driftAccumulatedMs_ = 0;  // drift gathered before the last correction change
    int8_t correction_ = 0;
    bool clearArmed_ = false;        // 0x30 seen, waiting for 0x89 0x76
    int exchanges_ = 0;
};

} // namespace rof2::sim
