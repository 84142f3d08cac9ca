/*
 * Shows the main window's boxes as real QMessageBox dialogs, each going through Run. Run either
 * shows the box modally or, once AnswerAllByDefault has been called, prints the caption and text
 * to stderr and returns the caller's default answer. While a box is shown it sits in open_ with
 * its default answer stored as a property. AnswerAllByDefault uses those properties to close every
 * open box, innermost first.
 */
#include "views/dialogservice.h"

#include "views/hinttext.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace rof2 {

namespace {

QMessageBox::Icon BoxIcon(DialogService::Icon icon) {
    switch (icon) {
    case DialogService::Icon::Warning:
        return QMessageBox::Warning;
    case DialogService::Icon::Error:
        return QMessageBox::Critical;
    case DialogService::Icon::Information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

QString ErrorBoxText(const QString& text) {
    // A full stop is added only when the last character sorts after '.': "Нет файла" becomes "Нет
    // файла.", but "Готово." and "Ошибка!" stay as they are, since '!' sorts before '.'. Empty
    // text is returned empty.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

int WidgetDialogService::Run(QMessageBox& box, int defaultAnswer) {
    if (unattended_) {
        // Not shown: what it says still reaches the journal of the session.
        QString text = box.text();
        if (!box.informativeText().isEmpty())
            text += QLatin1Char('\n') + box.informativeText();
        std::fprintf(stderr, "rof2-service: %s: %s\n", qUtf8Printable(box.windowTitle()),
                     qUtf8Printable(text));
        return defaultAnswer;
    }
    // Stored on the box itself so that AnswerAllByDefault, which may run while this box's exec()
    // loop is still going, can close it with the right answer.
    box.setProperty("defaultAnswer", defaultAnswer);
    open_.append(QPointer<QMessageBox>(&box));
    const int answer = box.exec();
    // Once exec() returns, the box leaves the list, so OpenBoxes counts only boxes still waiting
    // for an answer.
    open_.removeAll(QPointer<QMessageBox>(&box));
    return answer;
}

void WidgetDialogService::Message(const QString& caption, const QString& text, Icon icon) {
    QMessageBox box(BoxIcon(icon), caption, ForScreen(text), QMessageBox::Ok, parent_);
    Run(box, QMessageBox::Ok);
}

void WidgetDialogService::MessageWithDetails(const QString& caption, const QString& text,
                                             const QString& details, Icon icon) {
    QMessageBox box(BoxIcon(icon), caption, ForScreen(text), QMessageBox::Ok, parent_);
    // Shown at once under the fixed text: a folded "details" part would hide
    // the one line that tells the user what to fix.
    box.setInformativeText(ForScreen(details));
    Run(box, QMessageBox::Ok);
}

bool WidgetDialogService::Question(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, ForScreen(text),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    // With No as the default, an unattended question returns false.
    return Run(box, QMessageBox::No) == QMessageBox::Yes;
}

bool WidgetDialogService::Confirm(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Warning, caption, ForScreen(text),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    return Run(box, QMessageBox::No) == QMessageBox::Yes;
}

void WidgetDialogService::Beep() {
    QApplication::beep();
}

void WidgetDialogService::AnswerAllByDefault() {
    unattended_ = true;
    // Innermost first, so that each nested loop ends before the one it runs in.
    for (qsizetype i = open_.size() - 1; i >= 0; --i) {
        // A QPointer to a box that has already been destroyed reads as null and is passed over.
        if (QMessageBox* box = open_[i])
            box->done(box->property("defaultAnswer").toInt());
    }
}

} // namespace rof2
