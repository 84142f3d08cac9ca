#pragma once
// Reads spreadsheets back through LibreOffice itself: one headless conversion to CSV
// for a whole batch of files (each start costs seconds), with a profile of the test's
// own so that parallel runs do not share one.
//
// The CSV is written with ";" between fields, every text cell in quotes and numbers
// as shown, so a line tells both what a reader sees and whether a cell is text.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace rof2::test {

class LibreOfficeReader {
public:
    static QString Program() {
        const QString s = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        return s.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("libreoffice")) : s;
    }

    // Converts `files` into `outDir`; every sheet of every file becomes
    // "<name>-<sheet>.csv". False with the reason in `error`.
    bool Convert(const QStringList& files, const QString& outDir, QString* error) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Numbers as shown with a decimal point, whatever the machine's language.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.remove(QStringLiteral("DISPLAY"));
        p.setProcessEnvironment(env);
        QStringList args{
            QStringLiteral("-env:UserInstallation=") +
                QUrl::fromLocalFile(profile_.path()).toString(),
            QStringLiteral("--headless"), QStringLiteral("--norestore"),
            QStringLiteral("--convert-to"),
            // ";" separator, '"' quotes, UTF-8, quote all text cells, contents as shown, all
            // sheets.
            QStringLiteral(
                "csv:Text - txt - csv (StarCalc):59,34,76,1,,0,true,false,true,false,false,-1"),
            QStringLiteral("--outdir"), outDir};
        args += files;
        p.start(Program(), args);
        if (!p.waitForFinished(180000)) {
            p.kill();
            p.waitForFinished();
            *error = QStringLiteral("soffice did not finish");
            return false;
        }
        if (p.exitCode() != 0) {
            *error = QString::fromLocal8Bit(p.readAllStandardError());
            return false;
        }
        return true;
    }

    // The lines of a converted sheet, without the line ends.
    static QStringList Lines(const QString& csvPath) {
        QFile f(csvPath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(f.readAll());
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QStringList lines = text.split(QLatin1Char('\n'));
        while (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    QTemporaryDir profile_;
};

} // namespace rof2::test
