#pragma once
// Small helpers shared by the simulator tests.
#include "device/crc8.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace simtest {

// The request bytes with their check byte (complemented CRC-8) appended.
inline QByteArray Framed(std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> v(bytes);
    v.push_back(static_cast<uint8_t>(~rof2::CalcCrc8(v, static_cast<uint8_t>(v.size()))));
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

inline std::span<const uint8_t> Bytes(const QByteArray& a) {
    return {reinterpret_cast<const uint8_t*>(a.constData()), static_cast<size_t>(a.size())};
}

inline QByteArray ToBytes(const std::vector<uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

// A host clock the test moves by hand; UTC so that no daylight-saving switch
// of the machine running the tests gets in the way.
struct ManualClock {
    QDateTime now{QDate(2026, 12, 14), QTime(13, 5, 7), Qt::UTC};
    auto Function() {
        return [this] { return now; };
    }
};

} // namespace simtest
