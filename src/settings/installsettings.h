#pragma once

#include <QString>
#include <QStringList>

namespace rof2 {

// Settings of the installation rather than of the user: the service access code and the table
// password. They come from an INI file that the installation may change,
//
//   [Install]
//   ServiceAccessCode=...
//   TablePassword=...
//
// An installed program (one under /usr) reads only files that the system owns: the first that
// exists of /etc/rof2-service/install.ini and ../share/rof2-service/install.ini beside it.
// Anywhere else (a build tree, the tests) it reads $ROF2_INSTALL_CONFIG when that is set, else
// the first that exists of /etc/rof2-service/install.ini, install.ini beside the program and
// ../share/rof2-service/install.ini beside it (packaging/install.ini is the delivered file).
// So an ordinary user cannot bring an installed program into service mode with a code of their
// own. The program carries no value of its own: without a file, service mode cannot be entered.
// An empty ServiceAccessCode switches service mode off. Neither value may ever be logged or shown.
class InstallSettings {
public:
    static constexpr const char* kDefaultPath = "/etc/rof2-service/install.ini";
    static constexpr const char* kPathVariable = "ROF2_INSTALL_CONFIG";

    InstallSettings() = default;

    // The file this installation uses (the default path when none of them exists).
    static QString configPath();
    static QStringList searchPaths();
    // The files looked at, in order, by a program in `programDir` (empty when unknown) with
    // `overridePath` from the environment.
    static QStringList searchPaths(const QString& programDir, const QString& overridePath);
    // Whether a program in `programDir` is a system installation (under /usr).
    static bool isInstalledProgram(const QString& programDir);
    // Reads configPath(). Never fails: what cannot be read stays empty, and problem() then
    // says what went wrong (without any value).
    static InstallSettings load();
    static InstallSettings load(const QString& path);

    const QString& serviceAccessCode() const { return serviceAccessCode_; }
    // Whether `given` opens service mode: exactly the code (case-sensitive, the whole
    // text); an empty code opens nothing.
    static bool IsServiceAccessCode(const QString& given, const QString& code) {
        return !code.isEmpty() && given == code;
    }
    const QString& tablePassword() const { return tablePassword_; }
    const QString& problem() const { return problem_; }

private:
    QString serviceAccessCode_;
    QString tablePassword_;
    QString problem_;
};

} // namespace rof2
