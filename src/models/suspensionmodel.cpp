/*
 * Keeps the suspension rows read from the store, plus at most one pending row, and presents them
 * to a Qt view as a three-column table. Edit and Insert open a pending change through SetState,
 * setData writes typed values straight into rows_, and Post or Cancel close it; Post and Delete
 * finish through Settle, which returns to Browse and re-reads. Reload is put off while a change is
 * pending and remembered in stale_, so rows never shift under the pending row. original_ holds the
 * stored values of a row in editing: Post merges against it and Cancel restores it.
 */
#include "models/suspensionmodel.h"

namespace rof2 {

namespace {
// Returned by Row for an out-of-range index, so callers always get a reference to an empty row
// instead of an invalid one.
const SuspensionRow kNoRow;
} // namespace

SuspensionModel::SuspensionModel(Rof2Store& store, QObject* parent)
    : QAbstractTableModel(parent), store_(store) {}

QString SuspensionModel::Title(int column) {
    switch (column) {
    case ColNomer:
        return QStringLiteral("№ подв.");
    case ColSensCnt:
        return QStringLiteral("К-во дат.");
    case ColComment:
        return QStringLiteral("   Описание");
    default:
        return QString();
    }
}

QString SuspensionModel::NomerText(const std::optional<int>& nomer) {
    // Zero-padded to at least three digits: 7 gives "007", while 1234 stays "1234" because %03d
    // only sets a minimum width. No number gives an empty text.
    return nomer ? QString::asprintf("%03d", *nomer) : QString();
}

bool SuspensionModel::Read(std::vector<SuspensionRow>& out) {
    // out is cleared first, so a failed read leaves it empty. Reload moves only a successful read
    // into rows_, so the old rows stay shown.
    out.clear();
    if (!store_.IsOpen()) {
        lastError_ = QStringLiteral("База данных не открыта.");
        return false;
    }
    if (!store_.ReadSuspensions(out)) {
        lastError_ = store_.ErrorText();
        return false;
    }
    return true;
}

bool SuspensionModel::Reload() {
    // Reports success while the read is deferred. The read happens later in Cancel, or in Settle
    // once Post or Delete has left the pending state.
    if (Pending()) {
        stale_ = true;
        return true;
    }
    std::vector<SuspensionRow> rows;
    if (!Read(rows))
        return false;
    stale_ = false;
    // A full reset instead of per-row signals, because the new rows may differ in count and order.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return true;
}

const SuspensionRow& SuspensionModel::Row(int row) const {
    if (row < 0 || row >= RowCount())
        return kNoRow;
    return rows_[static_cast<size_t>(row)];
}

int SuspensionModel::RowOfNomer(int nomer) const {
    // Linear search over stored numbers. The new row never matches because StoredNomer gives
    // nothing for it, and a row in editing matches by its stored number, not a typed one.
    for (int i = 0; i < RowCount(); ++i) {
        if (StoredNomer(i) == nomer)
            return i;
    }
    return -1;
}

std::optional<int> SuspensionModel::StoredNomer(int row) const {
    if (row < 0 || row >= RowCount())
        return std::nullopt;
    if (row == PendingRow())
        return state_ == State::Edit ? original_.nomer : std::nullopt;
    return rows_[static_cast<size_t>(row)].nomer;
}

void SuspensionModel::SetState(State s, int row) {
    // The old pending row is read before state_ changes, so both the row leaving and the row
    // entering the pending state get their vertical header (the indicator) repainted.
    const int old = PendingRow();
    state_ = s;
    pendingRow_ = s == State::Browse ? -1 : row;
    if (old >= 0 && old < RowCount())
        emit headerDataChanged(Qt::Vertical, old, old);
    if (pendingRow_ >= 0)
        emit headerDataChanged(Qt::Vertical, pendingRow_, pendingRow_);
    emit stateChanged();
}

bool SuspensionModel::Edit(int row) {
    if (row < 0 || row >= RowCount())
        return false;
    // Asking again for the row already pending succeeds without touching original_ or modified_.
    // Any other row is refused.
    if (Pending())
        return row == pendingRow_;
    // Snapshot of the stored values, taken before setData changes the row in place.
    original_ = rows_[static_cast<size_t>(row)];
    modified_ = false;
    SetState(State::Edit, row);
    return true;
}

int SuspensionModel::Insert(int row) {
    if (Pending())
        return -1;
    // Out-of-range positions are clamped. For example, -3 becomes 0, and 99 with 5 rows becomes 5,
    // which appends.
    row = std::clamp(row, 0, RowCount());
    beginInsertRows(QModelIndex(), row, row);
    // The new row starts empty; its nomer stays unset until typed, so StoredNomer gives nothing
    // for it.
    rows_.insert(rows_.begin() + row, SuspensionRow{});
    endInsertRows();
    modified_ = false;
    SetState(State::Insert, row);
    return row;
}

WriteResult SuspensionModel::Post() {
    // Cleared first, so a failed or empty post never reports an earlier position.
    postedRow_ = -1;
    if (!Pending())
        return WriteResult{true, std::nullopt, QString()};
    // A copy, so the merge below leaves the shown pending values unchanged if the write is
    // refused.
    SuspensionRow row = rows_[static_cast<size_t>(pendingRow_)];
    if (state_ == State::Edit) {
        // The row may have changed in the table since editing began (the import
        // raises a sensor count meanwhile): only the fields the user changed are
        // written, the others keep what the table holds now.
        if (const std::optional<SuspensionRow> stored = store_.FindSuspension(*original_.nomer)) {
            // Worked example: original sensCnt 4, the user left it at 4, and the table now holds
            // 6, so 6 is written. Had the user typed 5, 5 would be written. If the stored row is
            // no longer found, the typed values are written as they are.
            if (row.sensCnt == original_.sensCnt)
                row.sensCnt = stored->sensCnt;
            if (row.comment == original_.comment)
                row.comment = stored->comment;
        }
    }
    // An edit is addressed by the stored number, so a changed nomer renumbers the row; an insert
    // carries the typed number.
    WriteResult w = state_ == State::Edit ? store_.UpdateSuspension(*original_.nomer, row)
                                          : store_.InsertSuspension(row);
    if (!w.ok)
        return w; // the typed values stay, still pending
    if (!Settle(w))
        return w;
    // Looked up after the re-read by the number written, since the saved row may have moved in
    // Nomer order.
    postedRow_ = RowOfNomer(*row.nomer);
    return w;
}

bool SuspensionModel::Settle(WriteResult& w) {
    // The pending state is left before Reload; otherwise Reload would only defer the read again.
    if (Pending()) {
        modified_ = false;
        SetState(State::Browse, -1);
    }
    if (Reload())
        return true;
    // Written, but the rows cannot be shown again; say so rather than show old rows.
    w.ok = false;
    w.error = lastError_;
    return false;
}

bool SuspensionModel::Cancel() {
    // For an insert, the state is reset before the row is removed, so the header update in
    // SetState still names a row that exists.
    if (state_ == State::Insert) {
        const int row = pendingRow_;
        modified_ = false;
        SetState(State::Browse, -1);
        beginRemoveRows(QModelIndex(), row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
    } else if (state_ == State::Edit) {
        const int row = pendingRow_;
        // The stored values are put back. dataChanged spans the whole row because any column may
        // have been typed in.
        rows_[static_cast<size_t>(row)] = original_;
        modified_ = false;
        SetState(State::Browse, -1);
        emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
    }
    // A reload deferred while the change was pending runs now; its failure is the only way Cancel
    // returns false.
    return stale_ ? Reload() : true;
}

WriteResult SuspensionModel::Delete(int row) {
    if (row < 0 || row >= RowCount())
        return WriteResult{false, std::nullopt, QStringLiteral("Нет строки для удаления.")};
    if (state_ == State::Insert && row == pendingRow_) {
        // Nothing stored yet: the new row is simply dropped.
        if (!Cancel())
            return WriteResult{false, std::nullopt, lastError_};
        return WriteResult{true, std::nullopt, QString()};
    }
    // Only the pending row, or any stored row when nothing is pending, may be deleted. The delete
    // uses the stored number, never a number typed into the row.
    const std::optional<int> nomer = StoredNomer(row);
    if (!nomer || (Pending() && row != pendingRow_))
        return WriteResult{false, std::nullopt, QStringLiteral("Нет строки для удаления.")};
    WriteResult w = store_.DeleteSuspension(*nomer);
    if (!w.ok)
        return w;
    // A row in editing is the one deleted (the grid deletes the current row).
    Settle(w);
    return w;
}

void SuspensionModel::SetIndicatorRow(int row) {
    // The same row again means nothing to repaint.
    if (row == indicatorRow_)
        return;
    const int old = indicatorRow_;
    indicatorRow_ = row;
    if (old >= 0 && old < RowCount())
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < RowCount())
        emit headerDataChanged(Qt::Vertical, row, row);
}

QString SuspensionModel::Indicator(int row) const {
    // The pending marker takes precedence over the current-row arrow: "*" for a new row, "I" for a
    // row in editing.
    if (row == PendingRow())
        return state_ == State::Insert ? QStringLiteral("*") : QStringLiteral("I");
    if (row == indicatorRow_)
        return QStringLiteral("▶");
    return QString();
}

int SuspensionModel::rowCount(const QModelIndex& parent) const {
    // A flat table: any valid parent has no rows or columns beneath it.
    return parent.isValid() ? 0 : RowCount();
}

int SuspensionModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant SuspensionModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= RowCount())
        return {};
    const SuspensionRow& r = Row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColNomer:
            return NomerText(r.nomer);
        case ColSensCnt:
            // A missing count shows an empty cell, not 0.
            return r.sensCnt ? QString::number(*r.sensCnt) : QString();
        case ColComment:
            return r.comment;
        }
        break;
    case Qt::EditRole: // the number as typed, without the leading zeros
        switch (index.column()) {
        case ColNomer:
            return r.nomer ? QString::number(*r.nomer) : QString();
        case ColSensCnt:
            return r.sensCnt ? QString::number(*r.sensCnt) : QString();
        case ColComment:
            return r.comment;
        }
        break;
    case Qt::TextAlignmentRole:
        return index.column() == ColComment ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                            : int(Qt::AlignCenter);
    default:
        break;
    }
    return {};
}

bool SuspensionModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.row() >= RowCount())
        return false;
    const int row = index.row();
    // Typing into a browsed row first puts it into editing. This fails while another row is
    // pending, so only one row can ever hold typed values.
    if (row != PendingRow() && !Edit(row))
        return false;
    SuspensionRow& r = rows_[static_cast<size_t>(row)];
    const QString text = value.toString();
    if (index.column() == ColComment) {
        // Empty text becomes a null QString. Longer text is cut to kCommentMax characters, so 200
        // characters keep the first 128.
        r.comment = text.isEmpty() ? QString() : text.left(kCommentMax);
    } else {
        std::optional<int> v;
        // Numbers are trimmed and a blank means no value. Text that is not a whole number, such as
        // "12a" or "1.5", is refused and the cell keeps its value.
        const QString t = text.trimmed();
        if (!t.isEmpty()) {
            bool ok = false;
            const int n = t.toInt(&ok);
            if (!ok)
                return false;
            v = n;
        }
        (index.column() == ColNomer ? r.nomer : r.sensCnt) = v;
    }
    // stateChanged is emitted only when Modified first turns true; later edits only report the
    // changed cell.
    const bool wasModified = modified_;
    modified_ = true;
    emit dataChanged(index, index);
    if (!wasModified)
        emit stateChanged();
    return true;
}

QVariant SuspensionModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal) {
        if (role == Qt::DisplayRole)
            return Title(section);
        if (role == Qt::TextAlignmentRole)
            return section == ColComment ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                         : int(Qt::AlignCenter);
        return {};
    }
    if (role == Qt::DisplayRole)
        return Indicator(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags SuspensionModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid cell is editable, including the number of a stored row.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

} // namespace rof2
