/*
 * Shows the dialog service's boxes with QMessageBox. Each method builds a modal box over parent_,
 * runs it with exec() and turns the pressed button into a bool. ErrorBoxText gives an error text
 * its closing full stop.
 */
#include "app/dialogservice.h"

#include "app/hinttext.h"

#include <QApplication>
#include <QMessageBox>

namespace rof2 {

QString ErrorBoxText(const QString& text) {
    // Example: "Нет связи" gets "." added, while "Готово." and "Ошибка!" stay as they are, since
    // '.' and '!' do not sort after '.'.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

void WidgetDialogService::Message(const QString& caption, const QString& text, Icon icon) {
    QMessageBox::Icon i = QMessageBox::Information;
    if (icon == Icon::Warning)
        i = QMessageBox::Warning;
    else if (icon == Icon::Error)
        i = QMessageBox::Critical;
    QMessageBox box(i, caption, ForScreen(text), QMessageBox::Ok, parent_);
    box.exec();
}

bool WidgetDialogService::Question(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, ForScreen(text),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    return box.exec() == QMessageBox::Yes;
}

bool WidgetDialogService::Confirm(const QString& caption, const QString& text) {
    // Unlike Question, this box uses the warning icon.
    QMessageBox box(QMessageBox::Warning, caption, ForScreen(text),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    return box.exec() == QMessageBox::Yes;
}

void WidgetDialogService::Beep() {
    QApplication::beep();
}

} // namespace rof2
