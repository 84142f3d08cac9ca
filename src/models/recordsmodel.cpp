/*
 * Presents the filtered rows of a RecordSet to a Qt table view. shown_ maps each view row to a
 * position in the set, and data() works out every cell's text, fill, colour range and bold flag
 * from the packed row, the suspension index and the current ViewFormat. SetData and MergeImport
 * replace or update the rows and leave shown_ empty until ApplyFilter fills it; ApplyFilter resets
 * the model only when the shown rows differ. SetFormat signals a repaint of the temperature
 * columns alone, and RowOf relies on shown_ keeping table order to find a record again by key.
 */
#include "models/recordsmodel.h"

#include <algorithm>

namespace rof2 {

RecordsModel::RecordsModel(QObject* parent) : QAbstractTableModel(parent) {}

QString RecordsModel::Title(int column) {
    switch (column) {
    case ColDateTime:
        return QStringLiteral("Дата и время");
    case ColPodvN:
        return QStringLiteral("№подв.");
    case ColSensCnt:
        return QStringLiteral("К-во дат.");
    case ColTDev:
        return QStringLiteral("t°пр.");
    default:
        // Level columns are numbered from 1: ColFirstLevel gives "t°1", the next column "t°2".
        return QStringLiteral("t°") + QString::number(column - ColFirstLevel + 1);
    }
}

int RecordsModel::SensorColumns(bool byShownRows) const {
    return byShownRows ? RecordSet::MaxSensCntOfShown(rows_, shown_, suspensions_)
                       : suspensions_.MaxSensCnt();
}

void RecordsModel::SetData(RecordSet rows, SuspensionIndex suspensions) {
    // The reset brackets the change of shown_, which is cleared so no old position points into the
    // new rows.
    beginResetModel();
    rows_ = std::move(rows);
    suspensions_ = std::move(suspensions);
    shown_.clear();
    endResetModel();
    emit recordsReplaced();
}

void RecordsModel::MergeImport(const RecordDelta& delta, SuspensionIndex suspensions) {
    beginResetModel();
    // delta.inserted is copied here, as Merge takes its rows by value.
    rows_.Merge(delta.inserted, delta.trimmed);
    suspensions_ = std::move(suspensions);
    shown_.clear();
    endResetModel();
    emit recordsReplaced();
}

void RecordsModel::ApplyFilter(const RecordFilter& f, const QDate& today) {
    std::vector<int> shown;
    // With no filter every row is shown, in table order: 0, 1, ... Size() - 1.
    if (f.Active()) {
        shown = rows_.Filter(f, today);
    } else {
        shown.resize(static_cast<size_t>(rows_.Size()));
        for (int i = 0; i < rows_.Size(); ++i)
            shown[static_cast<size_t>(i)] = i;
    }
    if (shown == shown_)
        return; // the same rows: the grid keeps its place and selection
    beginResetModel();
    shown_ = std::move(shown);
    endResetModel();
}

void RecordsModel::SetFormat(const ViewFormat& f) {
    format_ = f;
    // Only the columns from ColTDev on depend on the format, and only their text and bold flag;
    // fills and ranges are not signalled.
    if (!shown_.empty())
        emit dataChanged(index(0, ColTDev), index(rowCount() - 1, kColumnCount - 1),
                         {Qt::DisplayRole, BoldRole});
}

QString RecordsModel::Text(int row, int column) const {
    // row must be a valid view row; shown_ maps it to the set's position.
    const int i = shown_[static_cast<size_t>(row)];
    const PackedRecord& r = rows_.Packed(i);
    switch (column) {
    case ColDateTime:
        return DateTimeText(QDate::fromJulianDay(r.day), r.seconds);
    case ColPodvN:
        return QString::number(r.podvN);
    case ColSensCnt:
        return SensCntText(r.sensCnt, suspensions_.Registered(r.podvN));
    case ColTDev:
        return TDevText(rows_.Temperature(i, 0), format_);
    default: {
        // Model column ColFirstLevel is level 1, the next level 2.
        const int level = column - ColFirstLevel + 1;
        return LevelText(rows_.Temperature(i, level), level, suspensions_.Registered(r.podvN),
                         format_);
    }
    }
}

QString RecordsModel::Hint(int gridColumn, int row) const {
    // Row -1 (the title row) and any row outside the view get the column's own hint.
    if (row < 0 || row >= rowCount())
        return ColumnHint(gridColumn);
    const RecordRow r = RowAt(row);
    // The grid counts its row indicator as column 0, so grid column 5 is model column 4 and level
    // 1; columns outside 1 ... kMaxLevels pass no temperature.
    const int level = gridColumn - 4;
    const double t =
        level >= 1 && level <= kMaxLevels ? r.t[static_cast<size_t>(level - 1)] : kNoValue;
    return RecordHint(r.podvN, gridColumn, t, r.tDev, suspensions_.Comment(r.podvN),
                      format_.decimalPoint);
}

int RecordsModel::RowOf(const Key& key) const {
    if (shown_.empty())
        return -1;
    // The shown rows keep the table's order, DateTime then RecN.
    const auto it = std::lower_bound(shown_.begin(), shown_.end(), key,
                                     [this](int i, const Key& k) { return rows_.Key(i) < k; });
    const int at = static_cast<int>(it - shown_.begin());
    if (at < rowCount() && KeyAt(at) == key)
        return at;
    // Day and seconds are joined into one count so that distances across midnight come out right.
    auto seconds = [](int32_t day, int32_t s) { return int64_t(day) * 86400 + s; };
    const int64_t wanted = seconds(key.day, key.seconds);
    auto distance = [&](int row) {
        const RowKey r = KeyAt(row);
        const int64_t d = seconds(r.day, r.seconds) - wanted;
        return d < 0 ? -d : d;
    };
    if (at == rowCount())
        return at - 1;
    if (at == 0)
        return 0;
    // The nearer neighbour in seconds wins and a tie goes to the later: key 10:05 between rows at
    // 10:00 and 10:10 gives the 10:10 row, key 10:03 the 10:00 row.
    return distance(at - 1) < distance(at) ? at - 1 : at;
}

int RecordsModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int RecordsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant RecordsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return Text(index.row(), column);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case RecordIndexRole:
        return shown_[static_cast<size_t>(index.row())];
    case FillRole:
    case RangeRole:
    case BoldRole:
        break;
    default:
        return {};
    }
    const int i = shown_[static_cast<size_t>(index.row())];
    const PackedRecord& r = rows_.Packed(i);
    const int registered = suspensions_.Registered(r.podvN);
    if (column < ColFirstLevel) {
        // Before the level columns only the sensor count can turn red, when the row has fewer
        // sensors than its suspension registers; these columns report range 0 and never bold.
        if (role == FillRole)
            return int(column == ColSensCnt && r.sensCnt < registered ? Fill::Red : Fill::Grid);
        return role == BoldRole ? QVariant(false) : QVariant(0);
    }
    const int level = column - ColFirstLevel + 1;
    const double t = rows_.Temperature(i, level);
    if (role == FillRole) {
        if (HasValue(t))
            return int(Fill::Range);
        // An empty level within the registered count is a missing sensor (red); above it, a level
        // the suspension does not have (grey).
        return int(level <= registered ? Fill::Red : Fill::Grey);
    }
    if (role == RangeRole)
        return HasValue(t) ? ColourRow(t) : 0;
    return IsAboveSetpoint(t, format_.setpoint);
}

QVariant RecordsModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal) {
        if (role == Qt::DisplayRole)
            return Title(section);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    // Vertical headers show an empty text, so rows carry no numbers.
    return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
}

Qt::ItemFlags RecordsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace rof2
