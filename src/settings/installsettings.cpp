#include "settings/installsettings.h"

#include "settings/inifile.h"

#include <QDir>
#include <QFileInfo>

namespace rof2 {

namespace {

const QString kSection = QStringLiteral("Install");
const QString kCodeKey = QStringLiteral("ServiceAccessCode");
const QString kPasswordKey = QStringLiteral("TablePassword");
const QString kDataDirKey = QStringLiteral("DataDir");
const QString kDatabaseKey = QStringLiteral("Database");

QString ProgramDir() {
    // Known without a QCoreApplication, which does not exist yet when this is read.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

// Only root can change what lies under /usr.
bool UnderUsr(const QString& path) {
    return path == QLatin1String("/usr") || path.startsWith(QLatin1String("/usr/"));
}

} // namespace

bool InstallSettings::isInstalledProgram(const QString& programDir) {
    return UnderUsr(QDir::cleanPath(programDir));
}

QStringList InstallSettings::searchPaths() {
    return searchPaths(ProgramDir(), qEnvironmentVariable(kPathVariable));
}

QStringList InstallSettings::searchPaths(const QString& programDir, const QString& overridePath) {
    const QString dir = QDir::cleanPath(programDir);
    const QString shared =
        dir.isEmpty() ? QString()
                      : QDir::cleanPath(dir + QStringLiteral("/../share/rof2-service/install.ini"));
    QStringList paths{QString::fromLatin1(kDefaultPath)};
    if (isInstalledProgram(dir)) {
        // The environment and the program's own folder are ignored here: with them any user
        // could choose the service access code of a program that the system installed.
        if (UnderUsr(shared))
            paths << shared;
        return paths;
    }
    if (!overridePath.isEmpty())
        return {overridePath};
    if (!dir.isEmpty())
        paths << dir + QStringLiteral("/install.ini") << shared;
    return paths;
}

QString InstallSettings::configPath() {
    const QStringList paths = searchPaths();
    for (const QString& p : paths) {
        if (QFileInfo::exists(p))
            return p;
    }
    return paths.first();
}

QString InstallSettings::closedMessage() const {
    const QString group = QFileInfo(path_).group();
    return QStringLiteral("Нет доступа к настройкам установки %1, где указана папка данных "
                          "компьютера.\rПопросите администратора добавить вашу учётную запись в "
                          "группу %2 и войдите в систему заново.")
        .arg(QDir::toNativeSeparators(path_),
             group.isEmpty() ? QStringLiteral("пользователей программы") : group);
}

InstallSettings InstallSettings::load() {
    return load(configPath());
}

InstallSettings InstallSettings::load(const QString& path) {
    InstallSettings settings;
    settings.path_ = path;
    if (!QFileInfo::exists(path)) {
        settings.problem_ = QStringLiteral("no installation settings at %1; service mode is not "
                                           "available")
                                .arg(QDir::toNativeSeparators(path));
        return settings;
    }
    IniFile file(path);
    if (!file.load()) {
        settings.problem_ = QStringLiteral("cannot read %1 (%2); service mode is not available")
                                .arg(QDir::toNativeSeparators(path), file.systemError());
        settings.unreadable_ = true;
        return settings;
    }
    settings.serviceAccessCode_ = file.readString(kSection, kCodeKey, QString());
    settings.tablePassword_ = file.readString(kSection, kPasswordKey, QString());
    // Checked by the store that opens it, which says what is wrong with it.
    settings.database_ = file.readString(kSection, kDatabaseKey, QString()).trimmed();
    const QString dataDir = file.readString(kSection, kDataDirKey, QString()).trimmed();
    // A relative folder would depend on where the program happens to be started.
    if (QDir::isAbsolutePath(dataDir))
        settings.dataDir_ = QDir::cleanPath(dataDir);
    else if (!dataDir.isEmpty())
        settings.problem_ = QStringLiteral("DataDir in %1 is not an absolute path; each user "
                                           "keeps their own data folder")
                                .arg(QDir::toNativeSeparators(path));
    return settings;
}

} // namespace rof2
