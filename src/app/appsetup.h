#pragma once
// What the application object gets before any window exists: Qt's own texts in Russian,
// Russian dates and times, and window titles that are exactly the program's own.
#include <QString>

class QApplication;
class QCoreApplication;
class QTranslator;

namespace rof2 {

// Installs Qt's Russian translation of its own texts (the buttons of every question, the colour
// dialog, the edit menu of text fields), whatever the system locale, from `folder` (Qt's
// translations folder when empty). Without the file the program still works with Qt's English
// texts: one line goes to the log and nullptr comes back. The translator belongs to `app`.
QTranslator* InstallQtTranslation(QCoreApplication& app, const QString& folder = QString());

// The whole set-up: the application name, the translation, the Russian default locale, UTF-8
// as the C library's character set, and no application display name, since the X11 platform
// appends a display name to every window title (" — Сервис для РОФ-2" after the connection
// state, and cut message-box titles).
void SetUpApplication(QApplication& app);

} // namespace rof2
