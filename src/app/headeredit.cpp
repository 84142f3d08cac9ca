#include "app/headeredit.h"

namespace rof2 {

HeaderEdit::HeaderEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new Limit(this));
}

QValidator::State HeaderEdit::Limit::validate(QString& input, int&) const {
    // Anything that does not lengthen the text past the limit is accepted; the text
    // already in the field may be longer (loaded from the settings file).
    if (input.size() <= kTypedLimit || input.size() <= edit_->text().size())
        return Acceptable;
    return Invalid;
}

} // namespace rof2
