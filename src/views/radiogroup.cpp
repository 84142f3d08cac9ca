/*
 * Builds the radio buttons into an exclusive QButtonGroup and keeps the chosen index in index_.
 * Both a user click and SetItemIndex emit indexChanged, and each does so only when the index
 * really changes.
 */
#include "views/radiogroup.h"

#include <QGridLayout>

namespace rof2 {

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int columns,
                       QWidget* parent)
    : QGroupBox(caption, parent) {
    auto* lay = new QGridLayout(this);
    lay->setContentsMargins(6, 2, 6, 4);
    lay->setVerticalSpacing(1);
    // Ceiling division fills columns top to bottom: 5 items in 2 columns give 3 per column, so
    // items 0–2 sit in column 0 and items 3–4 in column 1.
    const int perColumn = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        group_.addButton(b, i);
        buttons_.push_back(b);
        lay->addWidget(b, i % perColumn, i / perColumn);
    }
    // A stretch row after the last item keeps the buttons packed at the top.
    lay->setRowStretch(perColumn, 1);
    connect(&group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == index_)
            return;
        index_ = id;
        emit indexChanged(id);
    });
}

void RadioGroup::SetItemIndex(int index) {
    // Any index out of range is treated as "none" (-1), so SetItemIndex(7) on three items unchecks
    // all of them.
    if (index < 0 || index >= Count())
        index = -1;
    if (index == index_)
        return;
    Check(index);
    index_ = index;
    emit indexChanged(index);
}

void RadioGroup::Check(int index) {
    // An exclusive group cannot show "none": lift the rule while unchecking.
    group_.setExclusive(false);
    for (int i = 0; i < Count(); ++i)
        buttons_[static_cast<size_t>(i)]->setChecked(i == index);
    group_.setExclusive(true);
}

} // namespace rof2
