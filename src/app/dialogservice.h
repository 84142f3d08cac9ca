#pragma once
// Every box and question of the main window goes through this interface, so
// that tests answer them without a screen.
#include <QString>

class QWidget;

namespace rof2 {

class DialogService {
public:
    enum class Icon { Information, Warning, Error };
    virtual ~DialogService() = default;
    // A modal box with an OK button. Line breaks in `text` are carriage returns.
    virtual void Message(const QString& caption, const QString& text, Icon icon) = 0;
    // A Yes/No question; true for Yes.
    virtual bool Question(const QString& caption, const QString& text) = 0;
    // A Yes/No question with the exclamation icon, asked before a step that
    // deletes data; true for Yes.
    virtual bool Confirm(const QString& caption, const QString& text) {
        return Question(caption, text);
    }
    virtual void Beep() = 0;
};

// The text of an error box for an error's own text: a full stop is added when
// the last character sorts after ".", as the program does for every error.
QString ErrorBoxText(const QString& text);

// The real boxes, owned by `parent` (may be null before the window exists).
class WidgetDialogService : public DialogService {
public:
    explicit WidgetDialogService(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    void Message(const QString& caption, const QString& text, Icon icon) override;
    bool Question(const QString& caption, const QString& text) override;
    bool Confirm(const QString& caption, const QString& text) override;
    void Beep() override;

private:
    QWidget* parent_;
};

} // namespace rof2
