/*
 * Finds the spreadsheet programs of the desktop and starts them detached. Detection looks for
 * soffice, then libreoffice, and asks xdg-mime, then gio, for the application registered for the
 * .xlsx MIME type; only with that application found is an opener chosen. All outside calls go
 * through the probe's two functions.
 */
#include "output/spreadsheetapps.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace rof2 {
namespace {

// The desktop file named by a line such as "libreoffice-calc.desktop".
QString DesktopFile(const QString& line) {
    // Only a line ending in ".desktop" names a file; its last space-separated word is taken, so
    // "Default application for ...: calc.desktop" gives "calc.desktop", and an error line gives
    // nothing.
    const QString s = line.trimmed();
    if (!s.endsWith(QStringLiteral(".desktop")))
        return {};
    // gio prefixes its translated "Default application for ...:"; the name is the last word.
    return s.section(QLatin1Char(' '), -1);
}

} // namespace

SpreadsheetProbe SpreadsheetProbe::System() {
    SpreadsheetProbe p;
    p.findExecutable = [](const QString& name) { return QStandardPaths::findExecutable(name); };
    p.output = [](const QString& program, const QStringList& args) {
        QProcess proc;
        // Separate channels keep stderr out of the text that is read.
        proc.setProcessChannelMode(QProcess::SeparateChannels);
        proc.start(program, args, QIODevice::ReadOnly);
        // A probe that hangs must not hold the start-up: a few seconds, then it counts as absent.
        if (!proc.waitForFinished(3000)) {
            // After the timeout the process is killed and reaped for up to a second; the empty
            // answer counts as no program.
            proc.kill();
            proc.waitForFinished(1000);
            return QString();
        }
        // A crash or non-zero exit also counts as no answer.
        if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0)
            return QString();
        return QString::fromLocal8Bit(proc.readAllStandardOutput());
    };
    return p;
}

LaunchCommand SpreadsheetApps::CalcCommand(const QString& file) const {
    if (!Calc())
        return {};
    // "-n" opens the file as a new untitled document rather than the file itself.
    return {calcProgram, {QStringLiteral("--calc"), QStringLiteral("-n"), file}};
}

LaunchCommand SpreadsheetApps::ExcelCommand(const QString& file) const {
    if (!Excel())
        return {};
    // gio needs its "open" subcommand; xdg-open takes the file directly.
    if (QFileInfo(opener).fileName() == QLatin1String("gio"))
        return {opener, {QStringLiteral("open"), file}};
    return {opener, {file}};
}

SpreadsheetApps DetectSpreadsheetApps(const SpreadsheetProbe& probe) {
    SpreadsheetApps apps;
    // soffice wins when both exist; with neither, calcProgram stays empty.
    for (const QString& name : {QStringLiteral("soffice"), QStringLiteral("libreoffice")}) {
        apps.calcProgram = probe.findExecutable(name);
        if (!apps.calcProgram.isEmpty())
            break;
    }
    const QString mime = QString::fromLatin1(kXlsxMimeType);
    const QString xdgMime = probe.findExecutable(QStringLiteral("xdg-mime"));
    const QString xdgOpen = probe.findExecutable(QStringLiteral("xdg-open"));
    const QString gio = probe.findExecutable(QStringLiteral("gio"));
    // Only the first line of the answer is used.
    if (!xdgMime.isEmpty())
        apps.xlsxApp = DesktopFile(
            probe.output(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mime})
                .section(QLatin1Char('\n'), 0, 0));
    // gio is asked only when xdg-mime is absent or named nothing.
    if (apps.xlsxApp.isEmpty() && !gio.isEmpty())
        // Without a default, gio lists the merely registered ones on later lines.
        apps.xlsxApp = DesktopFile(
            probe.output(gio, {QStringLiteral("mime"), mime}).section(QLatin1Char('\n'), 0, 0));
    if (!apps.xlsxApp.isEmpty())
        apps.opener = !xdgOpen.isEmpty() ? xdgOpen : gio;
    return apps;
}

bool StartDetached(const LaunchCommand& command, QString* error) {
    QProcess p;
    p.setProgram(command.program);
    p.setArguments(command.args);
    // All three streams go to the null device, so the child never writes to this program's
    // terminal.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    if (p.startDetached())
        return true;
    if (error)
        *error = QStringLiteral("программа %1 не запускается").arg(command.program);
    return false;
}

} // namespace rof2
