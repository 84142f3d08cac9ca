#pragma once
// Every box and question of the main window goes through this interface, so
// that tests answer them without a screen.
#include <QList>
#include <QPointer>
#include <QString>

class QMessageBox;
class QWidget;

namespace rof2 {

class DialogService {
public:
    enum class Icon { Information, Warning, Error };
    virtual ~DialogService() = default;
    // A modal box with an OK button. Line breaks in `text` are carriage returns.
    virtual void Message(const QString& caption, const QString& text, Icon icon) = 0;
    // The same box with the reason of the failure under its fixed text, for a
    // box whose text alone cannot tell the user what to fix.
    virtual void MessageWithDetails(const QString& caption, const QString& text,
                                    const QString& details, Icon icon) {
        (void)details;
        Message(caption, text, icon);
    }
    // A Yes/No question; true for Yes.
    virtual bool Question(const QString& caption, const QString& text) = 0;
    // A Yes/No question with the exclamation icon, asked before a step that
    // deletes data; true for Yes.
    virtual bool Confirm(const QString& caption, const QString& text) {
        return Question(caption, text);
    }
    virtual void Beep() = 0;

    // The program is being ended from outside (SIGTERM, SIGINT): nobody is left
    // to answer. Every open box closes as answered with its default (OK, and No
    // for a question, so that nothing is deleted on the way out), and every
    // later box is answered so at once.
    virtual void AnswerAllByDefault() {}
    // Boxes shown and not yet answered (nested boxes count each).
    virtual int OpenBoxes() const { return 0; }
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
    void MessageWithDetails(const QString& caption, const QString& text, const QString& details,
                            Icon icon) override;
    bool Question(const QString& caption, const QString& text) override;
    bool Confirm(const QString& caption, const QString& text) override;
    void Beep() override;
    void AnswerAllByDefault() override;
    int OpenBoxes() const override { return static_cast<int>(open_.size()); }
    bool AnsweringByDefault() const { return unattended_; }

private:
    // Shows `box` modally unless nobody is left to answer; returns its button.
    int Run(QMessageBox& box, int defaultAnswer);

    QWidget* parent_;
    QList<QPointer<QMessageBox>> open_; // innermost last
    bool unattended_ = false;
};

} // namespace rof2
