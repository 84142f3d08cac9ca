#pragma once

#include <QString>

namespace rof2 {

// Settings of the installation rather than of the user: the service access code and the table
// password. They come from an INI file that the installation may change,
//
//   [Install]
//   ServiceAccessCode=...
//   TablePassword=...
//
// at $ROF2_INSTALL_CONFIG when that is set, else /etc/rof2-service/install.ini. A missing file
// or key gives the delivered value. An empty ServiceAccessCode switches service mode off.
// Neither value may ever be logged or shown.
class InstallSettings {
public:
    static constexpr const char* kDefaultPath = "/etc/rof2-service/install.ini";
    static constexpr const char* kPathVariable = "ROF2_INSTALL_CONFIG";

    // The delivered values.
    InstallSettings();

    // The file this installation uses.
    static QString configPath();
    // Reads configPath(). Never fails: what cannot be read keeps the delivered value, and
    // problem() then says what went wrong (without any value).
    static InstallSettings load();
    static InstallSettings load(const QString& path);

    const QString& serviceAccessCode() const { return serviceAccessCode_; }
    const QString& tablePassword() const { return tablePassword_; }
    const QString& problem() const { return problem_; }

private:
    QString serviceAccessCode_;
    QString tablePassword_;
    QString problem_;
};

} // namespace rof2
