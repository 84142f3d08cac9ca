/*
 * Holds the suspension index and the record rows read from the store, and answers the records
 * view's questions over them without going back to the store. SuspensionIndex keeps a count and a
 * comment for each suspension number 0 ... kMaxNomer in fixed arrays. RecordSet keeps the rows
 * packed and caches the per-slot extremes; Load, Merge, Clear and Append each drop that cache.
 * Filter turns the two list texts into a day and a suspension number once and then compares packed
 * rows, while Passes compares the texts of one unpacked row. DateList relies on the rows being in
 * date order.
 */
#include "models/recordset.h"

#include "database/rof2store.h"

#include <algorithm>
#include <bitset>
#include <limits>

namespace rof2 {
namespace {

// The canonical number a list text stands for, or -1 when no PodvN is written so.
int SuspensionFromText(const QString& text) {
    // Only a text that prints back as the same number counts: "7" gives 7, while "007" or "+7"
    // give -1, and so does "-3" for being negative.
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n >= 0 && QString::number(n) == text ? n : -1;
}

} // namespace

// --- SuspensionIndex ---

bool SuspensionIndex::Load(Rof2Store& store, QString* error) {
    // Cleared first, so a failed read leaves every suspension unregistered rather than a mix of
    // old and new entries.
    Clear();
    std::vector<SuspensionRow> rows;
    if (!store.ReadSuspensions(rows)) {
        if (error)
            *error = store.ErrorText();
        return false;
    }
    // A row without a number becomes -1, which Set drops; a missing count is taken as 0. A number
    // listed twice keeps its later row.
    for (const SuspensionRow& r : rows)
        Set(r.nomer.value_or(-1), r.sensCnt.value_or(0), r.comment);
    return true;
}

void SuspensionIndex::Set(int nomer, int sensCnt, const QString& comment) {
    // Numbers outside 0 ... kMaxNomer are ignored. The count is clamped to 0 ... kMaxLevels, so a
    // negative count reads as unregistered.
    if (nomer < 0 || nomer > kMaxNomer)
        return;
    sensCnt_[nomer] = static_cast<int16_t>(std::clamp(sensCnt, 0, kMaxLevels));
    comments_[nomer] = comment;
}

void SuspensionIndex::Clear() {
    sensCnt_.fill(0);
    for (QString& c : comments_)
        c.clear();
}

int SuspensionIndex::MaxSensCnt() const {
    // The array always has kMaxNomer + 1 entries, so max_element never meets an empty range, and
    // all zeros give 0.
    return *std::max_element(sensCnt_.begin(), sensCnt_.end());
}

std::vector<int> SuspensionIndex::Numbers() const {
    std::vector<int> n;
    // A suspension stored with a count of 0 is left out, as it cannot be told from an unregistered
    // one.
    for (int i = 0; i <= kMaxNomer; ++i)
        if (sensCnt_[i] > 0)
            n.push_back(i);
    return n;
}

// --- RecordSet ---

bool RecordSet::Load(Rof2Store& store, QString* error) {
    // Both are emptied before the read, so a failed read leaves an empty set and no stale
    // extremes.
    rows_.Clear();
    extremes_.reset();
    if (!store.ReadRecords(rows_)) {
        if (error)
            *error = store.ErrorText();
        return false;
    }
    return true;
}

void RecordSet::Merge(std::vector<RecordRow> inserted, int64_t trimmed) {
    // A negative trim count is taken as no trimming.
    rows_.Merge(std::move(inserted), trimmed > 0 ? static_cast<size_t>(trimmed) : 0);
    extremes_.reset();
}

void RecordSet::Extremes(std::array<double, kMaxLevels + 1>& lo,
                         std::array<double, kMaxLevels + 1>& hi) const {
    // The cached pair stays valid until a change of the rows resets it.
    if (extremes_) {
        lo = extremes_->first;
        hi = extremes_->second;
        return;
    }
    // On the packed counts, which order as their values do; rows kept unpacked aside.
    std::array<int16_t, kMaxLevels + 1> low, high;
    // low starts at the largest int16 and high at kEmpty, and any[] records whether a slot saw a
    // packed value at all, so an untouched slot adds nothing.
    low.fill(std::numeric_limits<int16_t>::max());
    high.fill(PackedRecord::kEmpty);
    bool any[kMaxLevels + 1] = {};
    lo.fill(kNoValue);
    hi.fill(kNoValue);
    // take keeps lo and hi as running extremes that start as no value, skipping absent
    // temperatures.
    auto take = [&](size_t slot, double t) {
        if (!HasValue(t))
            return;
        if (!HasValue(lo[slot]) || t < lo[slot])
            lo[slot] = t;
        if (!HasValue(hi[slot]) || t > hi[slot])
            hi[slot] = t;
    };
    for (size_t i = 0; i < rows_.Size(); ++i) {
        const PackedRecord& p = rows_.Packed(i);
        // Rows whose exact is 0 or more are unpacked slot by slot; all other rows are compared on
        // their packed counts, and only each slot's lowest and highest count is unpacked after the
        // loop.
        if (p.exact >= 0) {
            for (size_t s = 0; s <= kMaxLevels; ++s)
                take(s, rows_.Temperature(i, static_cast<int>(s)));
            continue;
        }
        for (size_t s = 0; s <= kMaxLevels; ++s) {
            const int16_t v = p.v[s];
            if (v == PackedRecord::kEmpty)
                continue;
            any[s] = true;
            low[s] = std::min(low[s], v);
            high[s] = std::max(high[s], v);
        }
    }
    for (size_t s = 0; s <= kMaxLevels; ++s) {
        if (!any[s])
            continue;
        take(s, PackedRecord::Unpack(low[s]));
        take(s, PackedRecord::Unpack(high[s]));
    }
    extremes_.emplace(lo, hi);
}

bool RecordSet::Passes(const RecordRow& r, const RecordFilter& f, const QDate& today) {
    bool pass = true;
    // The date is compared by Julian day for today and by list text for a chosen date; the
    // suspension test then narrows that result.
    if (f.date == RecordFilter::DateToday)
        pass = r.day == today.toJulianDay();
    else if (f.date == RecordFilter::DateChosen)
        pass = DateListText(r.Date()) == f.dateText;
    if (f.suspension == RecordFilter::SuspensionCurrent)
        pass = pass && r.podvN == f.rememberedSuspension;
    else if (f.suspension == RecordFilter::SuspensionChosen)
        pass = pass && QString::number(r.podvN) == f.suspensionText;
    return pass;
}

std::vector<int> RecordSet::Filter(const RecordFilter& f, const QDate& today) const {
    std::vector<int> shown;
    shown.reserve(rows_.Size());
    // The same test as Passes(), with the list texts turned into numbers once.
    qint64 wantDay = -1;
    if (f.date == RecordFilter::DateToday)
        wantDay = today.isValid() ? today.toJulianDay() : -2;
    else if (f.date == RecordFilter::DateChosen) {
        const QDate d = DateFromListText(f.dateText);
        wantDay = d.isValid() ? d.toJulianDay() : -2;
    }
    int wantSuspension = -1;
    if (f.suspension == RecordFilter::SuspensionCurrent)
        wantSuspension = f.rememberedSuspension;
    else if (f.suspension == RecordFilter::SuspensionChosen)
        wantSuspension = SuspensionFromText(f.suspensionText);
    const bool bySuspension = f.suspension != RecordFilter::SuspensionOff;
    if (wantDay == -2 || (bySuspension && wantSuspension < 0))
        return shown; // nothing can pass
    for (size_t i = 0; i < rows_.Size(); ++i) {
        const PackedRecord& r = rows_.Packed(i);
        if (wantDay >= 0 && r.day != wantDay)
            continue;
        if (bySuspension && r.podvN != wantSuspension)
            continue;
        shown.push_back(static_cast<int>(i));
    }
    return shown;
}

QStringList RecordSet::DateList() const {
    QStringList list;
    int32_t last = -1;
    for (size_t i = 0; i < rows_.Size(); ++i) {
        // Rows come in date order, so a new date is one that differs from the previous row.
        const int32_t day = rows_.Packed(i).day;
        // Consecutive rows of the same day are skipped without building a text.
        if (day == last)
            continue;
        last = day;
        const QString text = DateListText(QDate::fromJulianDay(day));
        // Two neighbouring days whose texts come out equal are listed once.
        if (list.isEmpty() || list.back() != text)
            list << text;
    }
    return list;
}

QStringList StoredDateList(Rof2Store& store, bool* ok) {
    QStringList list;
    std::vector<QDate> dates;
    const bool done = store.ReadRecordDates(dates);
    // The dates read are listed even when the read reports failure; ok tells the caller which case
    // it was.
    for (const QDate& d : dates)
        list << DateListText(d);
    if (ok)
        *ok = done;
    return list;
}

int RecordSet::MaxSensCntOfShown(const RecordSet& set, const std::vector<int>& shown,
                                 const SuspensionIndex& suspensions) {
    // Each suspension number is looked up once however many of its rows are shown; numbers outside
    // the index are skipped, and an empty `shown` gives 0.
    std::bitset<SuspensionIndex::kMaxNomer + 1> seen;
    int best = 0;
    for (int i : shown) {
        const int n = set.Packed(i).podvN;
        if (n < 0 || n > SuspensionIndex::kMaxNomer || seen.test(static_cast<size_t>(n)))
            continue;
        seen.set(static_cast<size_t>(n));
        best = std::max(best, suspensions.Registered(n));
    }
    return best;
}

} // namespace rof2
