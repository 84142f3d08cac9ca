/*
 * Paints each records cell from the model's FillRole, RangeRole and BoldRole, with the system text
 * colour. The frozen leading columns draw centred text, on red when flagged and on the base colour
 * when selected. Level columns draw plain grey, red with centred text, or the option model's
 * colour for the range with either centred or bold top-left text.
 */
#include "views/recordsdelegate.h"

#include "models/optionmodel.h"
#include "models/recordsmodel.h"

#include <QApplication>
#include <QPainter>

namespace rof2 {

RecordsDelegate::RecordsDelegate(const OptionModel& options, QObject* parent)
    : QStyledItemDelegate(parent), options_(options) {}

void RecordsDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    using Fill = RecordsModel::Fill;
    // The system's colours, not the grid's own grey background.
    const QPalette& system = QApplication::palette();
    const QColor windowText = system.color(QPalette::Text);
    const QRect r = option.rect;
    const auto fill = static_cast<Fill>(index.data(RecordsModel::FillRole).toInt());
    const QString text = index.data(Qt::DisplayRole).toString();

    p->save();
    p->setPen(windowText);
    // Frozen columns return early, so the level switch below never sees them. Only these columns
    // paint a selection fill.
    if (index.column() < RecordsModel::kFrozenColumns) {
        if (fill == Fill::Red)
            p->fillRect(r, kRed);
        else if (option.state & QStyle::State_Selected)
            p->fillRect(r, system.color(QPalette::Base));
        p->setFont(option.font);
        p->drawText(r, Qt::AlignCenter, text);
        p->restore();
        return;
    }
    switch (fill) {
    case Fill::Grey:
        p->fillRect(r, kGrey);
        break;
    case Fill::Red:
        p->fillRect(r, kRed);
        p->setFont(option.font);
        p->drawText(r, Qt::AlignCenter, text);
        break;
    // Any fill other than Grey or Red takes the range colour. Colour is read from the option model
    // at paint time, so a colour change needs only a repaint.
    default: {
        p->fillRect(r, options_.Colour(index.data(RecordsModel::RangeRole).toInt()));
        QFont f = option.font;
        if (index.data(RecordsModel::BoldRole).toBool()) {
            f.setBold(true);
            p->setFont(f);
            // Bold text is inset 2 pixels from the top-left corner instead of centred.
            p->drawText(r.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
        } else {
            p->setFont(f);
            p->drawText(r, Qt::AlignCenter, text);
        }
        break;
    }
    }
    p->restore();
}

} // namespace rof2
