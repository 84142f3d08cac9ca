#include "app/installsettings.h"

#include "app/inifile.h"

#include <QDir>

namespace rof2 {

namespace {

const QString kSection = QStringLiteral("Install");
const QString kCodeKey = QStringLiteral("ServiceAccessCode");
const QString kPasswordKey = QStringLiteral("TablePassword");

} // namespace

InstallSettings::InstallSettings()
    : serviceAccessCode_(QStringLiteral("вертюн")),
      tablePassword_(QStringLiteral("mbqgwtzen581946")) {}

QString InstallSettings::configPath() {
    const QString overridden = qEnvironmentVariable(kPathVariable);
    return overridden.isEmpty() ? QString::fromLatin1(kDefaultPath) : overridden;
}

InstallSettings InstallSettings::load() {
    return load(configPath());
}

InstallSettings InstallSettings::load(const QString& path) {
    InstallSettings settings;
    IniFile file(path);
    if (!file.load()) {
        settings.problem_ = QStringLiteral("cannot read %1 (%2); using the delivered values")
                                .arg(QDir::toNativeSeparators(path), file.systemError());
        return settings;
    }
    settings.serviceAccessCode_ = file.readString(kSection, kCodeKey, settings.serviceAccessCode_);
    settings.tablePassword_ = file.readString(kSection, kPasswordKey, settings.tablePassword_);
    return settings;
}

} // namespace rof2
