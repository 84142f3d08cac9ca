#include "views/headeredit.h"

namespace rof2 {

HeaderEdit::HeaderEdit(QWidget* parent) : QLineEdit(parent) {
    auto* limit = limit_ = new Limit(this);
    setValidator(limit);
    // The control already holds the new text while it is validated, so the length
    // before the edit is kept here.
    connect(this, &QLineEdit::textChanged, limit,
            [limit](const QString& text) { limit->accepted = static_cast<int>(text.size()); });
}

void HeaderEdit::LoadText(const QString& text) {
    // Known before the text is validated, so that the long text counts as valid.
    limit_->accepted = static_cast<int>(text.size());
    setText(text);
}

QValidator::State HeaderEdit::Limit::validate(QString& input, int&) const {
    // Anything that does not lengthen the text past the limit is accepted; the text
    // already in the field may be longer (loaded from the settings file).
    if (input.size() <= kTypedLimit || input.size() <= accepted)
        return Acceptable;
    return Invalid;
}

} // namespace rof2
