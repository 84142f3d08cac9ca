#include "app/appsetup.h"

#include "operations/devicetimeview.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace rof2 {

QTranslator* InstallQtTranslation(QCoreApplication& app, const QString& folder) {
    const QString dir =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto* translator = new QTranslator(&app);
    // The Russian file by name, not by the system's UI languages: the program is Russian
    // under an English or C locale too.
    if (!translator->load(QStringLiteral("qtbase_ru"), dir)) {
        qWarning("Перевод Qt (qtbase_ru.qm) не найден в %s: стандартные кнопки и диалоги "
                 "Qt останутся на английском",
                 qUtf8Printable(QDir::toNativeSeparators(dir)));
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

QIcon ProgramIcon() {
    QIcon carried;
    for (int size : {48, 64, 128})
        carried.addFile(QStringLiteral(":/icons/rof2-service-%1.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(QStringLiteral("rof2-service"), carried);
}

void SetUpApplication(QApplication& app) {
    // Qt takes all 8-bit text for UTF-8, but Xlib encodes the old WM_NAME title property by
    // the C library's character set: under a C or Latin-1 locale the Russian titles came out
    // garbled for window managers that read it.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
    QApplication::setApplicationName(QStringLiteral("rof2-service"));
    // The desktop entry's name: the window is matched with its menu entry and icon.
    QApplication::setDesktopFileName(QStringLiteral("rof2-service"));
    QApplication::setWindowIcon(ProgramIcon());
    // Empty, not unset: an unset display name falls back to the application name, and any
    // non-empty one is appended to the titles by the platform.
    QApplication::setApplicationDisplayName(QString());
    // Qt's own widgets (the colour dialog, calendars) and every date and time shown.
    QLocale::setDefault(DisplayLocale());
    InstallQtTranslation(app);
}

} // namespace rof2
