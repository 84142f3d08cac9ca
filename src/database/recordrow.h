#pragma once
// One row of the records table (ROF2) as the store's reader hands it over, with
// the date-time as a day and a second of that day and NaN for an empty
// temperature; and the packed form in which the records view holds the whole
// table in memory.
#include "device/recordblock.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <vector>

namespace rof2 {

// An empty (null) temperature.
inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
inline bool HasValue(double t) {
    return !std::isnan(t);
}

struct RecordRow {
    int32_t day = 0;     // Julian day of DateTime
    int32_t seconds = 0; // seconds of the day (records carry whole seconds)
    int32_t recN = 0;
    int16_t podvN = 0;
    int16_t sensCnt = 0;
    double tDev = kNoValue;
    std::array<double, kMaxLevels> t{}; // kNoValue where a level is empty

    QDate Date() const { return QDate::fromJulianDay(day); }
};

// A stored date-time as the rows carry it: the Julian day and the second of that day.
inline int32_t DayOf(const DeviceDateTime& at) {
    return static_cast<int32_t>(QDate(at.year, at.month, at.day).toJulianDay());
}
inline int32_t SecondOfDay(const DeviceDateTime& at) {
    return at.hour * 3600 + at.minute * 60 + at.second;
}

// A decoded record as the store's reader gives it back: the whole seconds of the key,
// the levels up to the sensor count, empty values as NaN.
inline RecordRow RowOf(const RecordBlock& r) {
    RecordRow row;
    row.day = DayOf(r.dateTime);
    row.seconds = SecondOfDay(r.dateTime);
    row.recN = static_cast<int32_t>(r.recN);
    row.podvN = static_cast<int16_t>(r.podvN);
    row.sensCnt = static_cast<int16_t>(r.sensCnt);
    row.tDev = r.tDev.value_or(kNoValue);
    row.t.fill(kNoValue);
    for (int i = 0; i < r.StoredLevels(); ++i)
        row.t[static_cast<size_t>(i)] = r.t[static_cast<size_t>(i)].value_or(kNoValue);
    return row;
}

// The key of the records table (DateTime, RecN) as the rows carry it: what names a
// record across re-reads, when its position in the table or the view has changed.
struct RowKey {
    int32_t day = 0;
    int32_t seconds = 0;
    int32_t recN = 0;
    auto operator<=>(const RowKey&) const = default;
};
inline RowKey KeyOf(const RecordRow& r) {
    return {r.day, r.seconds, r.recN};
}

// A record as the view keeps it: 72 bytes instead of 216. The logger measures in
// 1/256 °C (a 16-bit word, see recordblock.h) and the store keeps exactly those
// values, so every temperature fits a 16-bit count of 1/256 °C. A row with a value
// written by anything else (another unit, -0.0, out of range) keeps its exact
// values beside the packed rows, so nothing is ever rounded.
struct PackedRecord {
    static constexpr int16_t kEmpty = std::numeric_limits<int16_t>::min(); // the logger's 0x8000
    static constexpr double kUnit = 256.0;                                 // counts per °C
    int32_t day = 0;
    int32_t seconds = 0;
    int32_t recN = 0;
    int16_t podvN = 0;
    int16_t sensCnt = 0;
    std::array<int16_t, kMaxLevels + 1> v{}; // [0] the logger, [1 ...] the levels
    int32_t exact = -1; // >= 0: the values are kept unpacked, at this place of PackedRecords

    RowKey Key() const { return {day, seconds, recN}; }

    // The count of `t` in 1/256 °C; false when `t` is not exactly such a count.
    static bool Pack(double t, int16_t& out) {
        if (!HasValue(t)) {
            out = kEmpty;
            return true;
        }
        const double scaled = t * kUnit; // exact: a power of two
        if (!(scaled >= -32767.0 && scaled <= 32767.0) || scaled != std::trunc(scaled) ||
            std::signbit(t) != (scaled < 0))
            return false; // also -0.0, whose sign a count of 0 would lose
        out = static_cast<int16_t>(scaled);
        return true;
    }
    static double Unpack(int16_t v) { return v == kEmpty ? kNoValue : v / kUnit; }
};

// The rows of the table in its order, packed; a row that does not pack keeps its
// values here, unpacked.
class PackedRecords {
public:
    void Clear() {
        rows_.clear();
        exact_.clear();
    }
    void Reserve(size_t n) { rows_.reserve(n); }
    void ShrinkToFit() { rows_.shrink_to_fit(); }
    size_t Size() const { return rows_.size(); }
    bool Empty() const { return rows_.empty(); }
    const PackedRecord& Packed(size_t i) const { return rows_[i]; }
    RowKey Key(size_t i) const { return rows_[i].Key(); }

    void Append(const RecordRow& r) { rows_.push_back(Pack(r)); }
    // The fast path of the reader: a row already packed (exact is false).
    void AppendPacked(const PackedRecord& p) { rows_.push_back(p); }
    RecordRow Row(size_t i) const {
        const PackedRecord& p = rows_[i];
        RecordRow r;
        r.day = p.day;
        r.seconds = p.seconds;
        r.recN = p.recN;
        r.podvN = p.podvN;
        r.sensCnt = p.sensCnt;
        if (p.exact >= 0) {
            const auto& e = exact_[static_cast<size_t>(p.exact)];
            r.tDev = e[0];
            std::copy(e.begin() + 1, e.end(), r.t.begin());
        } else {
            r.tDev = PackedRecord::Unpack(p.v[0]);
            for (size_t l = 0; l < kMaxLevels; ++l)
                r.t[l] = PackedRecord::Unpack(p.v[l + 1]);
        }
        return r;
    }
    double Temperature(size_t i, int slot) const { // slot 0 the logger, 1 ... 24 the levels
        const PackedRecord& p = rows_[i];
        return p.exact >= 0 ? exact_[static_cast<size_t>(p.exact)][static_cast<size_t>(slot)]
                            : PackedRecord::Unpack(p.v[static_cast<size_t>(slot)]);
    }

    // Puts `added` (table order or not) into their places and then drops the first
    // `dropFront` rows, as the table's trimming deletes its oldest rows. A row whose
    // key is there already is left out.
    void Merge(std::vector<RecordRow> added, size_t dropFront);

    // Heap bytes held (for the benchmark's figure).
    size_t CapacityBytes() const { return rows_.capacity() * sizeof(PackedRecord); }
    size_t ExactCount() const;

private:
    // The packed row; `exact` 0 when its values do not pack (KeepExact then).
    static PackedRecord PackOnly(const RecordRow& r) {
        PackedRecord p;
        p.day = r.day;
        p.seconds = r.seconds;
        p.recN = r.recN;
        p.podvN = r.podvN;
        p.sensCnt = r.sensCnt;
        bool fits = PackedRecord::Pack(r.tDev, p.v[0]);
        for (size_t l = 0; l < kMaxLevels; ++l)
            fits = PackedRecord::Pack(r.t[l], p.v[l + 1]) && fits;
        p.exact = fits ? -1 : 0;
        return p;
    }
    void KeepExact(const RecordRow& r, PackedRecord& p) {
        std::array<double, kMaxLevels + 1> e;
        e[0] = r.tDev;
        std::copy(r.t.begin(), r.t.end(), e.begin() + 1);
        p.exact = static_cast<int32_t>(exact_.size());
        exact_.push_back(e);
    }
    PackedRecord Pack(const RecordRow& r) {
        PackedRecord p = PackOnly(r);
        if (p.exact >= 0)
            KeepExact(r, p);
        return p;
    }
    void DropUnusedExact();

    std::vector<PackedRecord> rows_;
    std::vector<std::array<double, kMaxLevels + 1>> exact_;
};

// What one import changed in the records table, for a view that holds the table:
// the rows inserted and how many of the oldest rows the trimming deleted afterwards.
// `reRead` says that this is not enough to follow the table (the store is shared by
// other computers, or a write failed) and the view must read it again.
struct RecordDelta {
    bool reRead = false;
    std::vector<RecordRow> inserted;
    int64_t trimmed = 0;
    int64_t rowsAfter =
        -1; // the table's rows after the trimming as the store counted them; -1 unknown
    bool Empty() const { return !reRead && inserted.empty() && trimmed == 0; }
};

} // namespace rof2
