/*
 * Draws the colour-range table from the option model and lets the user edit it. paintEvent lays
 * out kRows rows of two cells with a one-pixel grid line around each, and CellAt maps a point back
 * onto that same grid. A press or double click stores its cell in pressed_, then EditColour asks
 * PickColour for a new colour for that row. Every colour change in the model, including the
 * context menu's reset, repaints through coloursChanged.
 */
#include "views/colortable.h"

#include "models/optionmodel.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

namespace rof2 {

ColorTable::ColorTable(OptionModel& options, QWidget* parent) : QWidget(parent), options_(options) {
    setObjectName(QStringLiteral("sgColors"));
    // 78-pixel cells: a condensed face keeps " 50°C и выше" and the title whole.
    QFont narrow = font();
    narrow.setStretch(QFont::Condensed);
    setFont(narrow);
    // The fixed size is two 78-pixel columns plus three grid lines (159) by eight 18-pixel rows
    // plus nine lines (153).
    setFixedSize(sizeHint());
    PickColour = [](const QColor& initial, QWidget* owner) {
        return QColorDialog::getColor(initial, owner);
    };
    PopM1 = new QMenu(this);
    PopM1->setObjectName(QStringLiteral("PopM1"));
    N1 = PopM1->addAction(QStringLiteral("Вернуть к изначальным"));
    N1->setObjectName(QStringLiteral("N1"));
    N1->setToolTip(N1->text());
    N1->setProperty("hint", N1->text());
    connect(N1, &QAction::triggered, &options_, &OptionModel::ResetColours);
    connect(&options_, &OptionModel::coloursChanged, this, qOverload<>(&QWidget::update));
}

QSize ColorTable::sizeHint() const {
    return {2 * kColumnWidth + 3, kRows * kRowHeight + 9};
}

QPoint ColorTable::CellAt(const QPoint& pos) const {
    // One pixel of grid line after each cell, as drawn below.
    const int c = (pos.x() - 1) / (kColumnWidth + 1), r = (pos.y() - 1) / (kRowHeight + 1);
    // The checks below 1 are needed because integer division truncates toward zero: x = 0 would
    // otherwise give (-1) / 79 = 0, which is column 0.
    if (pos.x() < 1 || pos.y() < 1 || c > 1 || r >= kRows)
        return {-1, -1};
    return {c, r};
}

QString ColorTable::CellText(int column, int row) const {
    if (row == 0)
        return column == 0 ? QStringLiteral(" Диапазоны t°") : QStringLiteral(" Цвета");
    return column == 0 ? OptionModel::RangeLabel(row) : QString();
}

void ColorTable::EditColour() {
    const int row = pressed_.y();
    if (row < 1 || row >= kRows)
        return; // the title row edits nothing
    // Without a PickColour the invalid colour leaves the model unchanged, just like a cancelled
    // dialog.
    const QColor chosen = PickColour ? PickColour(options_.Colour(row), this) : QColor();
    if (chosen.isValid())
        options_.SetColour(row, chosen);
}

void ColorTable::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor fixed = palette().color(QPalette::Button);
    p.fillRect(rect(), palette().color(QPalette::Mid));
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < 2; ++c) {
            const QRect cell(1 + c * (kColumnWidth + 1), 1 + r * (kRowHeight + 1), kColumnWidth,
                             kRowHeight);
            // Column 0 and the title row use the button colour; only column 1 of rows 1 to 7 shows
            // the model's colour for that row.
            p.fillRect(cell, c == 0 || r == 0 ? fixed : options_.Colour(r));
            const QString text = CellText(c, r);
            if (!text.isEmpty()) {
                p.setPen(palette().color(QPalette::ButtonText));
                p.drawText(cell.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
            }
        }
    }
}

void ColorTable::mousePressEvent(QMouseEvent* e) {
    MouseDownAt(CellAt(e->position().toPoint()));
    QWidget::mousePressEvent(e);
}

void ColorTable::mouseDoubleClickEvent(QMouseEvent* e) {
    MouseDownAt(CellAt(e->position().toPoint()));
    // The double click records its own cell first, so the edit goes to the row under the pointer
    // even with no earlier press.
    EditColour();
}

void ColorTable::contextMenuEvent(QContextMenuEvent* e) {
    PopM1->popup(e->globalPos());
}

} // namespace rof2
