#pragma once
// The spreadsheet programs of this desktop: LibreOffice Calc, found on the PATH, and
// the application the desktop has registered for .xlsx files. Both are looked for
// once, at start-up, and the answer holds for the whole run. Every outside call goes
// through SpreadsheetProbe, so that tests decide what the desktop has.
#include <QString>
#include <QStringList>

#include <functional>

namespace rof2 {

inline constexpr const char* kXlsxMimeType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

struct SpreadsheetProbe {
    // The full path of a program on the PATH, empty when there is none.
    std::function<QString(const QString& name)> findExecutable;
    // What a short-lived program prints; empty when it failed or did not end in time.
    std::function<QString(const QString& program, const QStringList& args)> output;
    // The desktop's own answers.
    static SpreadsheetProbe System();
};

// A program and its arguments, started without a shell.
struct LaunchCommand {
    QString program;
    QStringList args;
    bool IsValid() const { return !program.isEmpty(); }
};

struct SpreadsheetApps {
    QString calcProgram; // soffice or libreoffice; empty: no Calc
    QString xlsxApp;     // the desktop file registered for .xlsx; empty: none
    QString opener;      // xdg-open or gio, which open a file with that application
    bool Calc() const { return !calcProgram.isEmpty(); }
    bool Excel() const { return !xlsxApp.isEmpty() && !opener.isEmpty(); }
    bool Any() const { return Calc() || Excel(); }

    // Calc opens the file as a new untitled document, so nothing the user must find is saved.
    LaunchCommand CalcCommand(const QString& file) const;
    // The registered application opens the file.
    LaunchCommand ExcelCommand(const QString& file) const;
};

SpreadsheetApps DetectSpreadsheetApps(const SpreadsheetProbe& probe = SpreadsheetProbe::System());

// Starts `command` on its own (it outlives this program); false with the reason in `error`.
using DetachedStarter = std::function<bool(const LaunchCommand& command, QString* error)>;
bool StartDetached(const LaunchCommand& command, QString* error);

} // namespace rof2
