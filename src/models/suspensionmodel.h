#pragma once
// The suspensions table (tblPodvs) as the registry editor works with it: the rows
// in Nomer order, and at most one row with a pending change -- an existing row in
// editing or a new row being inserted. The pending values live here until they
// are saved through the table's own rules (Post) or dropped (Cancel); a refused
// save keeps them, so the user can correct what was typed.
#include "database/rof2store.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace rof2 {

class SuspensionModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColNomer = 0, ColSensCnt, ColComment, kColumnCount };
    enum class State { Browse, Edit, Insert };
    static constexpr int kCommentMax = 128;

    explicit SuspensionModel(Rof2Store& store, QObject* parent = nullptr);

    // Re-reads the table. With a change pending the read is put off until the
    // change is saved or cancelled (the rows must not shift under it). False when
    // the table could not be read; the rows shown are then the old ones.
    bool Reload();
    QString LastError() const { return lastError_; }

    State GetState() const { return state_; }
    bool Pending() const { return state_ != State::Browse; }
    int PendingRow() const { return Pending() ? pendingRow_ : -1; }
    bool Modified() const { return modified_; }
    // The values of a row as shown (the pending values for the pending row).
    const SuspensionRow& Row(int row) const;
    int RowCount() const { return static_cast<int>(rows_.size()); }
    int RowOfNomer(int nomer) const; // -1 when no stored row has it
    // The stored number of a row; nothing for the new row.
    std::optional<int> StoredNomer(int row) const;

    // Puts a row into editing; false when another row has a change pending.
    bool Edit(int row);
    // Inserts an empty new row before `row` (at the end for RowCount()); returns
    // its position, or -1 when a change is pending elsewhere.
    int Insert(int row);
    // Saves the pending change through the table's rules. On success the rows
    // are read again and PostedRow() tells where the saved row now is; on failure
    // nothing is written and the change stays pending with its values.
    WriteResult Post();
    int PostedRow() const { return postedRow_; }
    // Drops the pending change (the new row disappears). False only when the
    // table could not be read again afterwards.
    bool Cancel();
    // Deletes the stored row; the new row is only dropped. Rows are read again.
    WriteResult Delete(int row);

    // The row the grid's indicator points at.
    void SetIndicatorRow(int row);
    // The grid's indicator text of a row: current row, row in editing, new row.
    QString Indicator(int row) const;

    // --- QAbstractTableModel ---
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Editing a cell of a browsed row puts it into editing first. Numbers are
    // whole numbers or empty; a comment is cut to 128 characters like the field.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QString Title(int column);
    static QString NomerText(const std::optional<int>& nomer); // "007"

signals:
    // State or Modified changed (the navigator follows).
    void stateChanged();

private:
    bool Read(std::vector<SuspensionRow>& out);
    void SetState(State s, int row);
    // After a successful write: leaves editing and re-reads the rows; a failed
    // re-read turns `w` into a failure with its reason.
    bool Settle(WriteResult& w);

    Rof2Store& store_;
    std::vector<SuspensionRow> rows_;
    State state_ = State::Browse;
    int pendingRow_ = -1;
    SuspensionRow original_; // the stored values of the row in editing
    bool modified_ = false;
    bool stale_ = false; // a reload was put off while a change was pending
    int postedRow_ = -1;
    int indicatorRow_ = -1;
    QString lastError_;
};

} // namespace rof2
