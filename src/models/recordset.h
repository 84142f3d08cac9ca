#pragma once
// The rows of the records table as the records view works with them: read once
// per change of the table (import, clearing, refresh button) in the table's
// order, kept compact in memory, and tested against the two filters without
// going back to the store. Scrolling, filters, the setpoint, the decimals and the
// colours never re-read or recompute the whole table: the texts of a cell are
// written only when the grid asks for that cell.
#include "database/recordrow.h"
#include "models/recordsview.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace rof2 {

class Rof2Store;

// The suspensions table as the view needs it: registered count and comment by number.
class SuspensionIndex {
public:
    static constexpr int kMaxNomer = 256; // PodvN of a record goes up to 256
    bool Load(Rof2Store& store, QString* error = nullptr);
    void Set(int nomer, int sensCnt, const QString& comment); // tests and callers without a store
    void Clear();
    // 0 when the suspension is not registered.
    int Registered(int nomer) const {
        return nomer >= 0 && nomer <= kMaxNomer ? sensCnt_[nomer] : 0;
    }
    QString Comment(int nomer) const {
        return nomer >= 0 && nomer <= kMaxNomer ? comments_[nomer] : QString();
    }
    // The largest registered count over all suspensions (0 when none).
    int MaxSensCnt() const;
    std::vector<int> Numbers() const; // ascending

private:
    std::array<int16_t, kMaxNomer + 1> sensCnt_{};
    std::array<QString, kMaxNomer + 1> comments_;
};

// The two filters of the records view. A row is shown when it passes both.
struct RecordFilter {
    enum Date { DateOff = 0, DateToday = 1, DateChosen = 2 };
    enum Suspension { SuspensionOff = 0, SuspensionCurrent = 1, SuspensionChosen = 2 };
    int date = DateOff;
    QString dateText; // CombDate
    int suspension = SuspensionOff;
    int rememberedSuspension = 0; // the PodvN of the row current when "текущий №" was chosen
    QString suspensionText;       // CombPodvs
    bool Active() const { return date != DateOff || suspension != SuspensionOff; }
};

class RecordSet {
public:
    // Reads every row of ROF2 in the order DateTime, RecN. On failure the set is empty.
    bool Load(Rof2Store& store, QString* error = nullptr);
    void Clear() {
        rows_.Clear();
        extremes_.reset();
    }
    void Append(const RecordRow& r) { // rows in table order
        rows_.Append(r);
        extremes_.reset();
    }
    int Size() const { return static_cast<int>(rows_.Size()); }
    // The row unpacked (the view keeps its rows packed).
    RecordRow Row(int i) const { return rows_.Row(static_cast<size_t>(i)); }
    const PackedRecord& Packed(int i) const { return rows_.Packed(static_cast<size_t>(i)); }
    RowKey Key(int i) const { return rows_.Key(static_cast<size_t>(i)); }
    // One temperature of row i without unpacking the rest: 0 the logger, 1 ... 24 the levels.
    double Temperature(int i, int slot) const {
        return rows_.Temperature(static_cast<size_t>(i), slot);
    }
    // Follows an import: the rows it inserted, then the trimming's oldest rows gone.
    void Merge(std::vector<RecordRow> inserted, int64_t trimmed);
    // The smallest and the largest value of each slot (0 the logger, 1 ... 24 the levels)
    // over all rows; NaN where a slot holds no value. Worked out once per change of the rows.
    void Extremes(std::array<double, kMaxLevels + 1>& lo,
                  std::array<double, kMaxLevels + 1>& hi) const;
    // Heap bytes of the rows (the benchmark's figure).
    size_t CapacityBytes() const { return rows_.CapacityBytes(); }

    // The rows in table order, unpacked one at a time: for (const RecordRow& r : set).
    class Iterator {
    public:
        using value_type = RecordRow;
        using difference_type = std::ptrdiff_t;
        Iterator(const RecordSet* set, int i) : set_(set), i_(i) {}
        RecordRow operator*() const { return set_->Row(i_); }
        Iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const Iterator& o) const { return i_ == o.i_; }

    private:
        const RecordSet* set_;
        int i_;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, Size()}; }

    // The row test (tblTemperFilterRecord), with "today" as it is at the moment of testing.
    static bool Passes(const RecordRow& r, const RecordFilter& f, const QDate& today);
    // Positions of the rows that pass, in table order.
    std::vector<int> Filter(const RecordFilter& f, const QDate& today) const;

    // The distinct dates of all rows as date-list texts, ascending (FillDateList).
    QStringList DateList() const;

    // The largest registered count over the suspensions that have rows among `shown`.
    static int MaxSensCntOfShown(const RecordSet& set, const std::vector<int>& shown,
                                 const SuspensionIndex& suspensions);

private:
    using Slots = std::array<double, kMaxLevels + 1>;
    PackedRecords rows_;
    mutable std::optional<std::pair<Slots, Slots>> extremes_;
};

// The distinct dates of the records table as date-list texts, ascending, read from the
// store (so the list is right whatever the view has read so far).
QStringList StoredDateList(Rof2Store& store, bool* ok = nullptr);

} // namespace rof2
