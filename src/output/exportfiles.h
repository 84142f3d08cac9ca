#pragma once
// The files an export hands to a spreadsheet program: in the user's cache folder,
// each with a name of its own, and all removed when the program ends (the spreadsheet
// program has read them by then; Calc holds its untitled copy in memory).
#include <QString>
#include <QStringList>

namespace rof2 {

class ExportFiles {
public:
    // `folder` empty: "export" in the user's cache folder.
    explicit ExportFiles(QString folder = {});
    ~ExportFiles();
    ExportFiles(const ExportFiles&) = delete;
    ExportFiles& operator=(const ExportFiles&) = delete;

    const QString& Folder() const { return folder_; }
    // A new, not yet existing path ending in `suffix` (".xlsx"); the folder is made
    // when missing. Empty with the reason in `error` when it cannot be.
    QString NewPath(const QString& suffix, QString* error);
    // The files handed out so far that still exist.
    QStringList Files() const;
    void RemoveAll();

private:
    QString folder_;
    QStringList files_;
    int counter_ = 0;
};

} // namespace rof2
