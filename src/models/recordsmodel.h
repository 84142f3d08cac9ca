#pragma once
// The model behind the records grid (dbg3): the rows of a RecordSet that pass the
// filters, in table order, with the grid's columns. Every text, marker and colour
// range is worked out when the grid asks for a cell, so a change of the setpoint,
// the decimals or the colours costs one repaint of the visible cells, and a filter
// change one pass over the cached rows.
#include "models/recordset.h"

#include <QAbstractTableModel>

namespace rof2 {

class RecordsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Model columns; the grid's own numbering adds 1 for its row indicator.
    enum Column { ColDateTime = 0, ColPodvN, ColSensCnt, ColTDev, ColFirstLevel };
    static constexpr int kColumnCount = ColFirstLevel + kMaxLevels;
    static constexpr int kFrozenColumns = ColFirstLevel;

    // How a cell is filled before its text is drawn.
    enum class Fill {
        Grid,  // the grid's background (the selection colour when the row is selected)
        Red,   // "!" in the sensor count, "X" of a missing sensor
        Grey,  // a level above the registered count
        Range, // the colour of RangeRole's row of the colour table
    };
    enum Role {
        FillRole = Qt::UserRole + 1, // Fill as int
        RangeRole,                   // 1 ... 7 for Fill::Range
        BoldRole,                    // the level is above the setpoint
        RecordIndexRole,             // position of the row in the RecordSet
    };

    explicit RecordsModel(QObject* parent = nullptr);

    // The title row's texts. How wide a column is drawn is the grid's business.
    static QString Title(int column);

    // Replaces the rows and suspensions (after a read of the store) and filters again.
    void SetData(RecordSet rows, SuspensionIndex suspensions);
    // Follows an import without reading the table again: the rows it inserted, the
    // oldest rows its trimming deleted, and the suspensions as they are now. The
    // rows are filtered again by ApplyFilter, as after SetData.
    void MergeImport(const RecordDelta& delta, SuspensionIndex suspensions);
    const RecordSet& Records() const { return rows_; }
    const SuspensionIndex& Suspensions() const { return suspensions_; }
    // The suspensions again (their counts and comments); the rows stay as they are.
    void SetSuspensions(SuspensionIndex suspensions) { suspensions_ = std::move(suspensions); }

    // Tests the rows again against the filter; `today` is the day at this moment.
    void ApplyFilter(const RecordFilter& f, const QDate& today);
    const std::vector<int>& Shown() const { return shown_; }

    // Decimals, setpoint or separator changed: the visible texts are written again.
    void SetFormat(const ViewFormat& f);
    const ViewFormat& Format() const { return format_; }

    // How many level columns the view lays out: the largest registered sensor count of
    // the suspensions shown (byShownRows) or of all registered ones.
    int SensorColumns(bool byShownRows) const;

    // The row unpacked: a value, as the rows are held packed.
    RecordRow RowAt(int row) const { return rows_.Row(shown_[static_cast<size_t>(row)]); }
    RowKey KeyAt(int row) const { return rows_.Key(shown_[static_cast<size_t>(row)]); }

    // The key of the records table (DateTime, RecN): what names a record across
    // re-reads, when its position in the table or the view has changed.
    using Key = RowKey;
    static Key KeyOf(const RecordRow& r) { return rof2::KeyOf(r); }
    // The view's row of the record with `key`; when it is not shown, the row whose
    // DateTime is nearest to the key's (the later one of two equally near); -1
    // when the view is empty.
    int RowOf(const Key& key) const;

    // The texts of one cell, the same as DisplayRole.
    QString Text(int row, int column) const;
    // The hover hint of a grid cell (column counted with the row indicator as 0; row -1
    // for the title row).
    QString Hint(int gridColumn, int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // SetData replaced the rows (a filter change resets the model but keeps them).
    void recordsReplaced();

private:
    RecordSet rows_;
    SuspensionIndex suspensions_;
    std::vector<int> shown_;
    ViewFormat format_;
};

} // namespace rof2
