#include "database/recordrow.h"

#include <algorithm>

namespace rof2 {

void PackedRecords::Merge(std::vector<RecordRow> added, size_t dropFront) {
    std::sort(added.begin(), added.end(),
              [](const RecordRow& a, const RecordRow& b) { return KeyOf(a) < KeyOf(b); });
    const auto less = [](const PackedRecord& a, const PackedRecord& b) {
        return a.Key() < b.Key();
    };
    const auto has = [this, &less](const PackedRecord& p) {
        return std::binary_search(rows_.begin(), rows_.end(), p, less);
    };
    std::vector<PackedRecord> packed;
    packed.reserve(added.size());
    for (const RecordRow& r : added) {
        PackedRecord p = PackOnly(r);
        if ((!packed.empty() && packed.back().Key() == p.Key()) || has(p))
            continue; // a key the table cannot hold twice
        if (p.exact >= 0)
            KeepExact(r, p);
        packed.push_back(p);
    }
    const size_t old = rows_.size();
    if (!packed.empty()) {
        // New rows mostly come after the last one; a logger with a reset clock
        // writes old dates, which land in the middle.
        const bool atEnd = rows_.empty() || less(rows_.back(), packed.front());
        rows_.insert(rows_.end(), packed.begin(), packed.end());
        if (!atEnd)
            std::inplace_merge(rows_.begin(), rows_.begin() + static_cast<ptrdiff_t>(old),
                               rows_.end(), less);
    }
    dropFront = std::min(dropFront, rows_.size());
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<ptrdiff_t>(dropFront));
    if (!exact_.empty())
        DropUnusedExact();
}

size_t PackedRecords::ExactCount() const {
    return static_cast<size_t>(std::count_if(rows_.begin(), rows_.end(),
                                             [](const PackedRecord& p) { return p.exact >= 0; }));
}

void PackedRecords::DropUnusedExact() {
    // The trimming leaves the values of deleted rows behind; they are let go once they
    // are the most of what is kept.
    const size_t used = ExactCount();
    if (exact_.size() <= 2 * used + 64)
        return;
    std::vector<std::array<double, kMaxLevels + 1>> kept;
    kept.reserve(used);
    for (PackedRecord& p : rows_) {
        if (p.exact < 0)
            continue;
        kept.push_back(exact_[static_cast<size_t>(p.exact)]);
        p.exact = static_cast<int32_t>(kept.size() - 1);
    }
    exact_ = std::move(kept);
}

} // namespace rof2
