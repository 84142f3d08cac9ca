#include "simulator/demologger.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace rof2::sim {
namespace {

// File layout: the magic, the state below as a QDataStream (Qt 6.0 format), the
// 32 KiB memory, then the SHA-256 of everything before it. A file that fails
// any check is not used at all.
const QByteArray kMagic = QByteArrayLiteral("ROF2SIM\n");
constexpr quint32 kVersion = 1;
constexpr qint64 kMinuteMs = 60 * 1000;
constexpr int kHashSize = 32;
constexpr qint64 kMaxFileSize = 1 << 20;

qint64 WallMs(const QDateTime& t) {
    return QDateTime(t.date(), t.time(), Qt::UTC).toMSecsSinceEpoch();
}

QDateTime FromWallMs(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Rounds must not overlap: a round takes one minute per suspension.
int IntervalMinutes(const ImageOptions& o, int suspensions) {
    return std::max(o.intervalMinutes, suspensions);
}

bool HoldsRecords(const LoggerModel& m) {
    for (int i = 0; i < kBlockCount; ++i) {
        if (m.Memory()[kFirstBlockAddress + static_cast<size_t>(i) * kBlockSize] == 0x00)
            return true;
    }
    return false;
}

} // namespace

DemoLogger::DemoLogger(LoggerModel& model, QString path) : model_(model), path_(std::move(path)) {}

QDateTime DemoLogger::NextMeasurement() const {
    return FromWallMs(nextRoundMs_ + nextTurn_ * kMinuteMs);
}

QStringList DemoLogger::Start(const ImageOptions& fresh) {
    QStringList lines;
    QString why;
    if (!QFile::exists(path_)) {
        MakeFresh(fresh);
    } else if (!Load(why)) {
        lines << QStringLiteral("Файл симулятора %1 не используется (%2): создан новый образ "
                                "памяти.")
                     .arg(path_, why);
        MakeFresh(fresh);
    }
    Measure();
    return lines;
}

void DemoLogger::MakeFresh(const ImageOptions& fresh) {
    plan_ = fresh;
    const ImageSummary s = GenerateImage(model_, fresh);
    nextRoundMs_ = WallMs(s.nextRound);
    nextTurn_ = 0;
    nextRecN_ = s.nextRecN;
    nextSlot_ = s.usedBlocks % kBlockCount;
}

qint64 DemoLogger::Measure() {
    const MeasurementPlan plan(plan_);
    const int count = plan.Suspensions();
    const qint64 intervalMs = IntervalMinutes(plan_, count) * kMinuteMs;
    const qint64 now = WallMs(model_.DeviceTime());
    // Time of the j-th record from the next one on; it grows with j.
    const auto at = [&](qint64 j) {
        const qint64 k = nextTurn_ + j;
        return nextRoundMs_ + (k / count) * intervalMs + (k % count) * kMinuteMs;
    };
    if (at(0) > now)
        return 0;
    // The number of records due: the first j whose time has not come.
    qint64 lo = 0;
    qint64 hi = ((now - nextRoundMs_) / intervalMs + 2) * count;
    while (hi - lo > 1) {
        const qint64 mid = lo + (hi - lo) / 2;
        (at(mid) <= now ? lo : hi) = mid;
    }
    const qint64 due = hi;
    // A cleared memory is written from its first block again.
    if (!HoldsRecords(model_))
        nextSlot_ = 0;
    // Of a long absence only what the memory can hold is still there; the records
    // before it were written and overwritten, and still counted.
    const qint64 skipped = std::max<qint64>(0, due - kBlockCount);
    nextSlot_ = static_cast<int>((nextSlot_ + skipped) % kBlockCount);
    nextRecN_ = static_cast<uint32_t>((nextRecN_ + skipped) & 0xFFFFFF);
    for (qint64 j = skipped; j < due; ++j) {
        const int turn = static_cast<int>((nextTurn_ + j) % count);
        model_.SetRecord(nextSlot_, plan.Measure(turn, FromWallMs(at(j)), nextRecN_));
        nextSlot_ = (nextSlot_ + 1) % kBlockCount;
        nextRecN_ = (nextRecN_ + 1) & 0xFFFFFF;
    }
    const qint64 k = nextTurn_ + due;
    nextRoundMs_ += (k / count) * intervalMs;
    nextTurn_ = static_cast<int>(k % count);
    return due;
}

bool DemoLogger::Save(QString* error) const {
    QByteArray data = kMagic;
    {
        QDataStream out(&data, QIODevice::WriteOnly | QIODevice::Append);
        out.setVersion(QDataStream::Qt_6_0);
        out.setFloatingPointPrecision(QDataStream::DoublePrecision);
        const LoggerModel::ClockState clock = model_.SavedClock();
        out << kVersion << quint32(plan_.seed) << qint32(plan_.suspensions)
            << qint32(plan_.intervalMinutes) << qint32(plan_.absentSensors) << clock.wallMs
            << qint64(clock.hostMs) << qint8(clock.correction)
            << double(model_.baseDriftSecondsPerDay) << qint64(nextRoundMs_) << qint32(nextTurn_)
            << quint32(nextRecN_) << qint32(nextSlot_);
        out.writeRawData(reinterpret_cast<const char*>(model_.Memory().data()), kMemorySize);
    }
    data += QCryptographicHash::hash(data, QCryptographicHash::Sha256);

    QSaveFile f(path_);
    // Private like the database beside it; and the flush is checked before the commit,
    // which would otherwise put a file cut short by a full disk in place of a whole one.
    const bool opened = f.open(QIODevice::WriteOnly) &&
                        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!opened || f.write(data) != data.size() || !f.flush() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

bool DemoLogger::Load(QString& why) {
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) {
        why = f.errorString();
        return false;
    }
    const QByteArray data = f.read(kMaxFileSize + 1);
    if (data.size() > kMaxFileSize || data.size() < kMagic.size() + kHashSize ||
        !data.startsWith(kMagic)) {
        why = QStringLiteral("это не файл симулятора");
        return false;
    }
    const QByteArray body = data.left(data.size() - kHashSize);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != data.right(kHashSize)) {
        why = QStringLiteral("файл повреждён");
        return false;
    }

    QDataStream in(body.mid(kMagic.size()));
    in.setVersion(QDataStream::Qt_6_0);
    in.setFloatingPointPrecision(QDataStream::DoublePrecision);
    quint32 version = 0, seed = 0, recN = 0;
    qint32 suspensions = 0, interval = 0, absent = 0, turn = 0, slot = 0;
    double wallMs = 0, drift = 0;
    qint64 hostMs = 0, nextRound = 0;
    qint8 correction = 0;
    in >> version;
    if (in.status() != QDataStream::Ok || version != kVersion) {
        why = QStringLiteral("неизвестная версия файла");
        return false;
    }
    in >> seed >> suspensions >> interval >> absent >> wallMs >> hostMs >> correction >> drift >>
        nextRound >> turn >> recN >> slot;
    std::array<uint8_t, kMemorySize> memory{};
    const bool whole =
        in.status() == QDataStream::Ok &&
        in.readRawData(reinterpret_cast<char*>(memory.data()), kMemorySize) == kMemorySize &&
        in.atEnd();
    // Values no saved logger can have: the file was not written by this program.
    constexpr double kTenThousandYearsMs = 1e4 * 365.25 * 86400e3;
    const bool sane = suspensions >= 1 && suspensions <= 255 && interval >= 1 &&
                      interval <= 366 * 24 * 60 && absent >= 0 && absent <= 24 * 255 && turn >= 0 &&
                      turn < suspensions && slot >= 0 && slot < kBlockCount && recN <= 0xFFFFFF &&
                      std::isfinite(wallMs) && std::abs(wallMs) < kTenThousandYearsMs &&
                      std::isfinite(drift) && std::abs(drift) < 86400.0 &&
                      std::abs(nextRound) < kTenThousandYearsMs &&
                      std::abs(hostMs) < kTenThousandYearsMs;
    if (!whole || !sane) {
        why = QStringLiteral("файл повреждён");
        return false;
    }

    plan_ = ImageOptions{};
    plan_.seed = seed;
    plan_.suspensions = suspensions;
    plan_.intervalMinutes = interval;
    plan_.absentSensors = absent;
    model_.Memory() = memory;
    model_.RestoreClock({wallMs, hostMs, correction});
    model_.baseDriftSecondsPerDay = drift;
    nextRoundMs_ = nextRound;
    nextTurn_ = turn;
    nextRecN_ = recN;
    nextSlot_ = slot;
    return true;
}

} // namespace rof2::sim
