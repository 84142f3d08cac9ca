/*
 * Locates the installation INI file and reads the service access code and table password from its
 * Install section. searchPaths() lists the candidates, configPath() picks the first that exists,
 * and load() reads it. When the file is missing or unreadable, load() sets a problem text naming
 * the path instead of failing.
 */
#include "app/installsettings.h"

#include "app/inifile.h"

#include <QDir>
#include <QFileInfo>

namespace rof2 {

namespace {

const QString kSection = QStringLiteral("Install");
const QString kCodeKey = QStringLiteral("ServiceAccessCode");
const QString kPasswordKey = QStringLiteral("TablePassword");

QString ProgramDir() {
    // Known without a QCoreApplication, which does not exist yet when this is read.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

QStringList InstallSettings::searchPaths() {
    const QString overridden = qEnvironmentVariable(kPathVariable);
    // A set variable makes its path the only candidate, so the default and program-folder files
    // are then never consulted.
    if (!overridden.isEmpty())
        return {overridden};
    QStringList paths{QString::fromLatin1(kDefaultPath)};
    const QString dir = ProgramDir();
    if (!dir.isEmpty()) {
        // Tried after the default path: install.ini beside the executable, then the one under
        // ../share/rof2-service relative to it.
        paths << dir + QStringLiteral("/install.ini")
              << QDir::cleanPath(dir + QStringLiteral("/../share/rof2-service/install.ini"));
    }
    return paths;
}

QString InstallSettings::configPath() {
    const QStringList paths = searchPaths();
    for (const QString& p : paths) {
        if (QFileInfo::exists(p))
            return p;
    }
    // With no candidate on disk, the first one is returned, so load() reports that path as
    // missing.
    return paths.first();
}

InstallSettings InstallSettings::load() {
    return load(configPath());
}

InstallSettings InstallSettings::load(const QString& path) {
    InstallSettings settings;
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
        return settings;
    }
    settings.serviceAccessCode_ = file.readString(kSection, kCodeKey, QString());
    settings.tablePassword_ = file.readString(kSection, kPasswordKey, QString());
    return settings;
}

} // namespace rof2
