#pragma once
// The setting of the import benchmarks: a simulated logger with a full memory (511 records,
// 8 suspensions, the newest at kNewest) and a store that already holds 20,440 records, all
// older than the logger's, so that a full import trims exactly 511 of them.
#include "../common/median.h"
#include "database/rof2store.h"
#include "device/qdevicetime.h"
#include "device/rof2lib.h"
#include "device/usblink.h"
#include "simulator/loggermodel.h"
#include "simulator/memoryimage.h"
#include "simulator/simulatedbackend.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace rof2::bench {

inline constexpr int kStored = 20440;
inline const QDateTime kNewest(QDate(2025, 6, 1), QTime(12, 0));

// The logger, plugged in and opened.
struct FullLogger {
    sim::LoggerModel model;
    sim::SimulatedBackend backend;
    UsbLink link{&backend};
    FullLogger() {
        sim::ImageOptions o;
        o.seed = 7;
        o.end = kNewest;
        o.records = kBlockCount;
        o.emptyBlocks = 0;
        o.suspensions = 8;
        sim::GenerateImage(model, o);
        sim::SimulatedDeviceInfo info;
        info.model = &model;
        backend.AddDevice(info);
        link.UsbEnabled = true;
        link.UsbOpen();
    }
};

// Two years of records every 50 minutes, older than everything on the logger, and the
// registry of their 8 suspensions, in one transaction.
inline bool FillOlderRecords(Rof2Store& s) {
    const QDateTime first = kNewest.addDays(-800);
    if (!s.Begin())
        return false;
    for (int i = 0; i < kStored; ++i) {
        RecordBlock r;
        r.dateTime = ToDeviceDateTime(first.addSecs(3000LL * i));
        r.recN = static_cast<uint32_t>(i);
        r.podvN = 1 + i % 8;
        r.sensCnt = 12;
        r.tDev = 18.25;
        for (int l = 0; l < 12; ++l)
            r.t[static_cast<size_t>(l)] = 5.0 + l * 0.5;
        if (s.InsertRecord(r) != Rof2Store::InsertResult::Inserted)
            return false;
    }
    for (int n = 1; n <= 8; ++n)
        s.InsertSuspension({n, 12, QString()});
    return s.Commit();
}

inline double Ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace rof2::bench
