#pragma once
// Records made up for the tests of the import: numbered, a minute apart from a fixed
// morning, with one level value per sensor.
#include "device/qdevicetime.h"
#include "device/recordblock.h"

#include <QDateTime>

namespace rof2::test {

inline const QDateTime kRecordBase(QDate(2024, 5, 1), QTime(8, 0));

// Record `recN` of suspension `podvN`, `minutes` after kRecordBase (recN minutes when
// not given).
inline RecordBlock Rec(uint32_t recN, int podvN = 1, int sensCnt = 3, int minutes = -1) {
    RecordBlock r;
    r.dateTime = ToDeviceDateTime(kRecordBase.addSecs(60LL * (minutes < 0 ? int(recN) : minutes)));
    r.recN = recN;
    r.podvN = podvN;
    r.sensCnt = sensCnt;
    r.tDev = 20.5;
    for (int i = 0; i < r.StoredLevels(); ++i)
        r.t[static_cast<size_t>(i)] = i + 1;
    return r;
}

} // namespace rof2::test
