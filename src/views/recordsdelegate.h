#pragma once
// Draws every cell of the records grid (dbg3DrawColumnCell): the red sensor-count
// cell with "!", grey empty levels, red "X", the colour of a level's range taken
// from the stored value, and bold text 2 pixels in from the corner above the
// setpoint. The selection shows only in the four leading columns.
#include <QStyledItemDelegate>

namespace rof2 {

class OptionModel;

class RecordsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static inline const QColor kRed{255, 0, 0};
    static inline const QColor kGrey{128, 128, 128};

    RecordsDelegate(const OptionModel& options, QObject* parent = nullptr);

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    const OptionModel& options_;
};

} // namespace rof2
