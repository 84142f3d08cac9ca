#pragma once
// A titled group of exclusive choices with an item index, where -1 means no item
// is chosen. Like the user's click, setting another index by the program runs
// the group's click handler (indexChanged), which the filters and the clearing
// of the records rely on.
#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>

#include <vector>

namespace rof2 {

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, int columns,
               QWidget* parent = nullptr);

    int ItemIndex() const { return index_; }
    // Chooses an item (-1 or any index outside the items: none); indexChanged follows
    // when the choice changes.
    void SetItemIndex(int index);
    QRadioButton* Item(int i) const { return buttons_[static_cast<size_t>(i)]; }
    int Count() const { return static_cast<int>(buttons_.size()); }

signals:
    void indexChanged(int index);

private:
    void Check(int index);

    QButtonGroup group_;
    std::vector<QRadioButton*> buttons_;
    int index_ = -1;
};

} // namespace rof2
