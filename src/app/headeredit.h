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

private:
    class Limit : public QValidator {
    public:
        explicit Limit(const QLineEdit* edit)
            : QValidator(const_cast<QLineEdit*>(edit)), edit_(edit) {}
        State validate(QString& input, int& pos) const override;

    private:
        const QLineEdit* edit_;
    };
};

} // namespace rof2
