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
    // Which rows of the union are the `dropFront` oldest: some of the table's, maybe
    // some of the new ones (a logger with a reset clock writes old dates).
    size_t dropOld = 0;
    size_t dropNew = 0;
    while (dropOld + dropNew < dropFront && (dropOld < rows_.size() || dropNew < packed.size())) {
        if (dropNew == packed.size() ||
            (dropOld < rows_.size() && less(rows_[dropOld], packed[dropNew])))
            ++dropOld;
        else
            ++dropNew;
    }
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<ptrdiff_t>(dropOld));
    // The new rows into their places from the back, in the room the trimming made:
    // no second copy of the table, and the rows before the first new one stay put.
    const size_t adding = packed.size() - dropNew;
    size_t from = rows_.size();
    const size_t size = from + adding;
    if (size > rows_.capacity())
        rows_.reserve(size + size / 32); // a little room for the next import
    rows_.resize(size);
    size_t to = size;
    for (size_t j = packed.size(); j > dropNew;) {
        if (from > 0 && less(packed[j - 1], rows_[from - 1]))
            rows_[--to] = rows_[--from];
        else
            rows_[--to] = packed[--j];
    }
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
