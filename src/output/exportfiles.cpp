/*
 * Hands out fresh file paths in one folder, records each one, and deletes every recorded file when
 * RemoveAll runs or the object is destroyed. NewPath makes the folder on first need and builds
 * names from the current second and a running counter.
 */
#include "output/exportfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace rof2 {

ExportFiles::ExportFiles(QString folder) : folder_(std::move(folder)) {
    if (folder_.isEmpty())
        folder_ = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                  QStringLiteral("/export");
}

ExportFiles::~ExportFiles() {
    RemoveAll();
}

QString ExportFiles::NewPath(const QString& suffix, QString* error) {
    QDir dir(folder_);
    if (!dir.exists()) {
        if (!dir.mkpath(QStringLiteral("."))) {
            if (error)
                *error = QStringLiteral("Не удалось создать папку «%1»")
                             .arg(QDir::toNativeSeparators(folder_));
            return {};
        }
        // Copies of the records stay the user's alone, as the data folder does.
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The name is what the spreadsheet program shows until the user saves elsewhere.
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
    QString path;
    // The counter keeps rising across calls, so two exports in the same second get different
    // names, and the loop steps past any file that already has the name.
    do {
        path =
            dir.filePath(QStringLiteral("Записи_%1_%2%3").arg(stamp).arg(++counter_).arg(suffix));
    } while (QFile::exists(path));
    files_ << path;
    return path;
}

QStringList ExportFiles::Files() const {
    QStringList existing;
    for (const QString& f : files_)
        if (QFile::exists(f))
            existing << f;
    return existing;
}

// Files already gone are simply not removed, and the list is emptied either way.
void ExportFiles::RemoveAll() {
    for (const QString& f : std::as_const(files_))
        QFile::remove(f);
    files_.clear();
}

} // namespace rof2
