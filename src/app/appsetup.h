#pragma once
// What the application object gets before any window exists: Qt's own texts in Russian,
// Russian dates and times, and window titles that are exactly the program's own.
#include <QString>

class QApplication;
class QIcon;
class QCoreApplication;
class QTranslator;

namespace rof2 {

// Installs Qt's Russian translation of its own texts (the buttons of every question, the colour
// dialog, the edit menu of text fields), whatever the system locale, from `folder` (Qt's
// translations folder when empty). Without the file the program still works with Qt's English
// texts: one line goes to the log and nullptr comes back. The translator belongs to `app`.
QTranslator* InstallQtTranslation(QCoreApplication& app, const QString& folder = QString());

// The whole set-up: the application name and icon, the translation, the Russian default locale,
// UTF-8 as the C library's character set, and no application display name, since the X11 platform
// appends a display name to every window title (" — Сервис для РОФ-2" after the connection
// state, and cut message-box titles).
void SetUpApplication(QApplication& app);

// The program's icon: the desktop theme's, where the package installed it (hicolor), else the
// copies the program carries, so that a program run from the build tree shows it too.
QIcon ProgramIcon();

} // namespace rof2
