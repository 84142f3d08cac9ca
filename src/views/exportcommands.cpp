#include "views/exportcommands.h"

#include "output/timeformat.h"

#include "operations/statustext.h"
#include "views/dialogservice.h"
#include "views/recordsgrid.h"
#include "views/recordstab.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>

namespace rof2 {
namespace {

const QString kXlsxFilter = QStringLiteral("Книга Excel (*.xlsx)");
const QString kCsvFilter = QStringLiteral("Текст CSV, разделитель «;» (*.csv)");

// The hourglass while the file is written; a large export takes a moment.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

QString ChooseFileWithDialog(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filters, QString* filter) {
    // The program's own dialog, so that its texts are the translated ones on every desktop.
    QFileDialog d(parent, caption, dir, filters);
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    // The suffix of the chosen type is added before the dialog asks about replacing a file.
    auto suffixOf = [](const QString& f) {
        return f == kCsvFilter ? QStringLiteral("csv") : QStringLiteral("xlsx");
    };
    if (filter && !filter->isEmpty())
        d.selectNameFilter(*filter);
    d.setDefaultSuffix(suffixOf(d.selectedNameFilter()));
    QObject::connect(&d, &QFileDialog::filterSelected, &d,
                     [&d, suffixOf](const QString& f) { d.setDefaultSuffix(suffixOf(f)); });
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    if (filter)
        *filter = d.selectedNameFilter();
    return d.selectedFiles().constFirst();
}

} // namespace

ExportCommands::ExportCommands(RecordsTab& records, QAction* excel, QAction* calc,
                               QCheckBox* chkAsText, DialogService& dialogs, QWidget* window)
    : QObject(window), actExcel(excel), actCalc(calc), records_(records), chkAsText_(chkAsText),
      dialogs_(dialogs), window_(window), files_(std::make_unique<ExportFiles>()) {
    ChooseFile = &ChooseFileWithDialog;
    actExportSave = new QAction(QStringLiteral("Сохранить как…"), this);
    actExportSave->setObjectName(QStringLiteral("actExportSave"));
    actExportSave->setToolTip(QStringLiteral("Сохранить записи в файл электронной таблицы"));
    actExportSave->setProperty("hint", actExportSave->toolTip());
    actExportSave->setEnabled(false);
    connect(actExcel, &QAction::triggered, this, &ExportCommands::actExcelExecute);
    connect(actCalc, &QAction::triggered, this, &ExportCommands::actCalcExecute);
    connect(actExportSave, &QAction::triggered, this, &ExportCommands::actExportSaveExecute);
}

void ExportCommands::SetFilesFolder(const QString& folder) {
    files_ = std::make_unique<ExportFiles>(folder);
}

void ExportCommands::SetApps(const SpreadsheetApps& apps) {
    apps_ = apps;
    actExcel->setVisible(apps_.Excel());
    actCalc->setVisible(apps_.Calc());
    // "Сохранить как…" needs no program, and the text option governs it too: the box
    // stays on the options tab whatever was found.
    if (chkAsText_)
        chkAsText_->setVisible(true);
    UpdateEnabled();
}

void ExportCommands::UpdateEnabled() {
    const bool any = records_.RecordCount() > 0;
    actExcel->setEnabled(apps_.Excel() && any);
    actCalc->setEnabled(apps_.Calc() && any);
    actExportSave->setEnabled(any);
}

SheetExportOptions ExportCommands::Options(SheetLayout layout) const {
    SheetExportOptions o;
    o.layout = layout;
    o.asText = chkAsText_ && chkAsText_->isChecked();
    o.levels = records_.MaxTCnt();
    o.timeFormat = LongTimeFormat(); // "hh:mm" once the report has been printed
    o.widths.reserve(static_cast<size_t>(RecordsModel::ColFirstLevel + o.levels));
    for (int c = 0; c < RecordsModel::ColFirstLevel + o.levels; ++c)
        o.widths.push_back(records_.dbg3->FittedWidth(c));
    return o;
}

void ExportCommands::ShowState(const QString& caption, const QString& state) {
    if (captionPanel_)
        captionPanel_->setText(caption);
    if (statePanel_) {
        statePanel_->setText(state);
        // Writing the file blocks the window: the texts show now.
        statePanel_->repaint();
    }
}

void ExportCommands::Fail(const QString& caption, const QString& text) {
    ShowState(caption, QStringLiteral("Ошибка"));
    dialogs_.Message(kProgramTitle, ErrorBoxText(text), DialogService::Icon::Error);
}

bool ExportCommands::Write(SheetLayout layout, const QString& path, const QString& caption) {
    ExportResult r;
    {
        BusyCursor busy;
        r = WriteSpreadsheet(*records_.model, Options(layout), path);
    }
    if (!r.ok)
        Fail(caption, r.error);
    return r.ok;
}

void ExportCommands::OpenIn(SheetLayout layout, const QAction* action) {
    const QString caption = action->text();
    // A command can be triggered while disabled only from code; the rule holds there too.
    if (!action->isEnabled())
        return;
    ShowState(caption, kOperationRunning);
    QString error;
    const QString path = files_->NewPath(QStringLiteral(".xlsx"), &error);
    if (path.isEmpty()) {
        Fail(caption, error);
        return;
    }
    if (!Write(layout, path, caption))
        return;
    const LaunchCommand command =
        layout == SheetLayout::Calc ? apps_.CalcCommand(path) : apps_.ExcelCommand(path);
    if (!Start(command, &error)) {
        Fail(caption, QStringLiteral("Не удалось открыть таблицу: ") + error);
        return;
    }
    ShowState(caption, QStringLiteral("OK"));
}

void ExportCommands::actExcelExecute() {
    OpenIn(SheetLayout::Excel, actExcel);
}

void ExportCommands::actCalcExecute() {
    OpenIn(SheetLayout::Calc, actCalc);
}

void ExportCommands::actExportSaveExecute() {
    const QString caption = actExportSave->text();
    if (!actExportSave->isEnabled())
        return;
    if (lastDir_.isEmpty()) {
        // The documents folder where the desktop has one, else the home folder.
        lastDir_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!QDir(lastDir_).exists())
            lastDir_ = QDir::homePath();
    }
    QString filter = kXlsxFilter;
    QString path = ChooseFile(window_, QStringLiteral("Сохранить записи как"),
                              QDir(lastDir_).filePath(QStringLiteral("Записи.xlsx")),
                              kXlsxFilter + QStringLiteral(";;") + kCsvFilter, &filter);
    if (path.isEmpty())
        return; // cancelled: nothing to report
    // A name without a known suffix gets the one of the chosen type.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("csv"))
        path += filter == kCsvFilter ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
    lastDir_ = QFileInfo(path).absolutePath();
    ShowState(caption, kOperationRunning);
    // A file kept for work holds real numbers and dates: the typed layout.
    if (Write(SheetLayout::Excel, path, caption))
        ShowState(caption, QStringLiteral("OK"));
}

} // namespace rof2
