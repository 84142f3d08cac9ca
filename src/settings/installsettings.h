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
//   DataDir=/var/lib/rof2-service
//   Database=postgresql://host[:port]/name?user=NAME
//
// An installed program (one under /usr) reads only files that the system owns: the first that
// exists of /etc/rof2-service/install.ini and ../share/rof2-service/install.ini beside it.
// Anywhere else (a build tree, the tests) it reads $ROF2_INSTALL_CONFIG when that is set, else
// the first that exists of /etc/rof2-service/install.ini, install.ini beside the program and
// ../share/rof2-service/install.ini beside it (packaging/install.ini is the delivered file).
// So an ordinary user cannot bring an installed program into service mode with a code of their
// own. The program carries no value of its own: without a file, service mode cannot be entered.
// An empty ServiceAccessCode switches service mode off. Neither value may ever be logged or shown.
// DataDir, when set, is the data folder of every user of the computer (the database and the
// settings file), in place of each user's own folder; it must be an absolute path.
// Database, when set, puts the tables on that PostgreSQL server (several PCs sharing one
// database) instead of the file in the data folder; the table password is its password.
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
    // The machine-wide data folder; empty: each user has their own.
    const QString& dataDir() const { return dataDir_; }
    // The database server's address; empty: the database file in the data folder.
    const QString& database() const { return database_; }
    const QString& problem() const { return problem_; }
    // The file is there but this account may not read it (not in the program's group): the
    // installation's data folder is then unknown, and the program must not guess one.
    bool unreadable() const { return unreadable_; }
    const QString& path() const { return path_; }
    // What a start tells the user when unreadable() and the data folder would have come from
    // the file: whom to ask (the file's group).
    QString closedMessage() const;

private:
    QString serviceAccessCode_;
    QString tablePassword_;
    QString dataDir_;
    QString database_;
    QString problem_;
    QString path_;
    bool unreadable_ = false;
};

} // namespace rof2
