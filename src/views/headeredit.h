#pragma once
// A report header field: typing stops at 100 characters, while a longer text
// loaded from the settings file is shown and kept whole (and may be shortened).
#include <QLineEdit>
#include <QValidator>

namespace rof2 {

class HeaderEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kTypedLimit = 100;
    explicit HeaderEdit(QWidget* parent = nullptr);
    // A text from the settings file, whatever its length.
    void LoadText(const QString& text);

private:
    class Limit;
    Limit* limit_;
    class Limit : public QValidator {
    public:
        explicit Limit(QObject* parent) : QValidator(parent) {}
        State validate(QString& input, int& pos) const override;
        int accepted = 0; // length of the text before the edit being validated
    };
};

} // namespace rof2
