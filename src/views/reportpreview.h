#pragma once
// The print command (actPrint): the day the records view shows becomes the daily
// report in a print preview that stays open beside the window, from which the user
// prints, picks the printer and the page set-up, or saves the report as PDF.
#include "output/dailyreport.h"

#include <QObject>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <functional>
#include <memory>

class QAction;
class QWidget;

namespace rof2 {

class DialogService;
class OptionModel;
class RecordsTab;

class ReportPreview : public QObject {
    Q_OBJECT
public:
    ReportPreview(RecordsTab& records, OptionModel& options, DialogService& dialogs,
                  QWidget* window);
    ~ReportPreview() override;

    // --- What the main window gives ---
    std::function<void()> ShowOperationStart;      // "Печать", "выполняется..."
    std::function<void(const QString&)> ShowState; // the fourth status panel
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    // Asks where to save the PDF; empty when the user cancelled. The file dialog by default.
    std::function<QString(QWidget* parent, const QString& suggested)> AskPdfPath;

    // The print command: fills the report from the records view and the options and opens
    // the preview (not modal). The grid is hidden meanwhile and shown again on every path.
    void actPrintExecute();

    // The open preview, if any (one at a time: a new command replaces it).
    QPrintPreviewDialog* Preview() const { return preview_; }
    QAction* SavePdfAction() const { return savePdf_; }
    // The printer the preview prints on: the system's default at the first print command,
    // then whichever the user chose, for the rest of the run.
    QPrinter& Printer();
    // The report of the open preview; null when none was made yet.
    const DailyReport* Report() const { return report_.get(); }

    // "Сохранить в PDF": the report of the preview into a file, on the preview's page set-up.
    // False when the user cancelled or the file could not be written (the box was shown).
    bool SavePdf();
    // The same into `path` without asking.
    bool SavePdfTo(const QString& path);

    // The default file name offered: "Отчет 01.05.2024.pdf".
    static QString SuggestedFileName(const QString& dateText);

private:
    // Renders the report into the preview or onto the printer.
    void Paint(QPrinter* printer);
    void ShowFailure(const QString& text);
    static QString AskWithFileDialog(QWidget* parent, const QString& suggested);

    RecordsTab& records_;
    OptionModel& options_;
    DialogService& dialogs_;
    QWidget* window_;
    // Made at the first print command: asking the print system for its printers can take
    // a while, and a start-up without printing need not wait for it.
    std::unique_ptr<QPrinter> printer_;
    QPointer<QPrintPreviewDialog> preview_;
    QPointer<QAction> savePdf_;
    // The preview keeps the rows it was opened with, so what it prints or saves later is
    // what it shows, whatever the records view shows by then.
    std::unique_ptr<RecordsModel> rows_;
    std::unique_ptr<DailyReport> report_;
};

} // namespace rof2
