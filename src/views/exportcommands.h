#pragma once
// The spreadsheet export as the window offers it: "Экспорт в Excel" and "Экспорт в Calc"
// hand the records the view shows to the spreadsheet program found at start-up, and
// "Сохранить как…" writes the same export to a file the user names. This class decides
// what is shown and enabled, runs the commands, reports them in the status bar and shows
// their failures; the window only places the actions.
#include "output/exportfiles.h"
#include "output/spreadsheetapps.h"
#include "output/spreadsheetexport.h"

#include <QAction>
#include <QObject>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QWidget;

namespace rof2 {

class DialogService;
class RecordsTab;

class ExportCommands : public QObject {
    Q_OBJECT
public:
    // `actExcel` and `actCalc` are the window's; "Сохранить как…" is made here.
    ExportCommands(RecordsTab& records, QAction* actExcel, QAction* actCalc, QCheckBox* chkAsText,
                   DialogService& dialogs, QWidget* window);

    QAction* actExcel;
    QAction* actCalc;
    QAction* actExportSave; // "Сохранить как…"

    // Start-up: which programs there are, fixed for the run. Shows the commands of
    // the programs found.
    void SetApps(const SpreadsheetApps& apps);
    const SpreadsheetApps& Apps() const { return apps_; }
    // ShowRecordCount: a command is enabled when its program was found and the view
    // holds at least one record.
    void UpdateEnabled();

    void actExcelExecute();
    void actCalcExecute();
    void actExportSaveExecute();

    // The status panels of the last operation's caption and state.
    void SetStatusPanels(QLabel* caption, QLabel* state) {
        captionPanel_ = caption;
        statePanel_ = state;
    }

    // --- What tests replace ---
    DetachedStarter Start = &StartDetached;
    // The file chosen in the save dialog; empty when the user cancelled. `filter` is in and
    // out: the filter offered first, then the one chosen.
    std::function<QString(QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filters, QString* filter)>
        ChooseFile;
    ExportFiles& Files() { return *files_; }
    void SetFilesFolder(const QString& folder);

private:
    // Writes the view's rows to `path` in `layout`; the failure's box is shown here.
    bool Write(SheetLayout layout, const QString& path, const QString& caption);
    void OpenIn(SheetLayout layout, const QAction* action);
    SheetExportOptions Options(SheetLayout layout) const;
    void ShowState(const QString& caption, const QString& state);
    void Fail(const QString& caption, const QString& text);

    RecordsTab& records_;
    QCheckBox* chkAsText_;
    DialogService& dialogs_;
    QWidget* window_;
    SpreadsheetApps apps_;
    std::unique_ptr<ExportFiles> files_;
    QLabel* captionPanel_ = nullptr;
    QLabel* statePanel_ = nullptr;
    QString lastDir_;
};

} // namespace rof2
