#include "views/reportpreview.h"

#include "models/optionmodel.h"
#include "operations/statustext.h"
#include "output/reportfile.h"
#include "output/timeformat.h"
#include "views/dialogservice.h"
#include "views/recordsgrid.h"
#include "views/recordstab.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>

namespace rof2 {
namespace {

const QString kSavePdfText = QStringLiteral("Сохранить в PDF");

// Shows the grid again when the command ends, whichever way it ends.
class HiddenWhileAlive {
public:
    explicit HiddenWhileAlive(QWidget* w) : w_(w) { w_->hide(); }
    ~HiddenWhileAlive() { w_->show(); }
    HiddenWhileAlive(const HiddenWhileAlive&) = delete;
    HiddenWhileAlive& operator=(const HiddenWhileAlive&) = delete;

private:
    QWidget* w_;
};

} // namespace

ReportPreview::ReportPreview(RecordsTab& records, OptionModel& options, DialogService& dialogs,
                             QWidget* window)
    : QObject(window), records_(records), options_(options), dialogs_(dialogs), window_(window) {}

ReportPreview::~ReportPreview() {
    // The preview paints through this object and prints on its printer.
    delete preview_.data();
}

QPrinter& ReportPreview::Printer() {
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

QString ReportPreview::SuggestedFileName(const QString& dateText) {
    QString date = dateText;
    date.replace(QLatin1Char('/'), QLatin1Char('.'));
    return QStringLiteral("Отчет %1.pdf").arg(date);
}

void ReportPreview::actPrintExecute() {
    if (ShowOperationStart)
        ShowOperationStart();
    const HiddenWhileAlive hidden(records_.dbg3);

    // The time in the footer, and from now on in the Calc export, loses its seconds.
    SetLongTimeFormat(QString::fromLatin1(kPrintTimeFormat));
    const int sensorColumns = records_.MaxTCnt();
    if (const auto o =
            ReportOrientation(options_.settings().integer(SettingKey::PaperOrient), sensorColumns))
        Printer().setPageOrientation(*o);

    // The rows of the view as they are now, in its order.
    const RecordsModel& view = *records_.model;
    RecordSet rows;
    for (int i = 0; i < view.rowCount(); ++i)
        rows.Append(view.RowAt(i));
    auto model = std::make_unique<RecordsModel>();
    model->SetData(std::move(rows), view.Suspensions());
    model->ApplyFilter(RecordFilter{}, Now().date());
    model->SetFormat(view.Format());

    // The visible columns at their widths on screen; the first one as printed.
    std::vector<ReportColumn> columns;
    for (int c = 0; c < RecordsModel::kColumnCount; ++c) {
        if (records_.dbg3->isColumnHidden(c))
            continue;
        const int w =
            c == RecordsModel::ColDateTime ? kTimeColumnWidth : records_.dbg3->columnWidth(c);
        columns.push_back({c, w > 0 ? w : 38});
    }

    ReportTexts texts;
    texts.header1 = options_.settings().text(SettingKey::ReportHeader1);
    texts.header2 = options_.settings().text(SettingKey::ReportHeader2);
    texts.dateText = records_.CombDate->currentText();
    texts.setpoint = options_.Setpoint();
    texts.timeFormat = LongTimeFormat();
    const double points = records_.dbg3->font().pointSizeF();
    if (points > 0)
        texts.cellPointSize = points;
    texts.printedAt = Now();

    if (preview_)
        delete preview_.data(); // one preview at a time, on the one printer
    rows_ = std::move(model);
    report_ = std::make_unique<DailyReport>(*rows_, std::move(columns), texts);

    auto* dlg = new QPrintPreviewDialog(&Printer(), window_);
    dlg->setObjectName(QStringLiteral("ReportPreview"));
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowModality(Qt::NonModal);
    dlg->setWindowTitle(QStringLiteral("Суточный отчет за %1").arg(texts.dateText));
    connect(dlg, &QPrintPreviewDialog::paintRequested, this, &ReportPreview::Paint);

    // Qt's preview prints and sets up the page, but cannot save a file of its own.
    auto* save =
        new QAction(dlg->style()->standardIcon(QStyle::SP_DialogSaveButton), kSavePdfText, dlg);
    save->setObjectName(QStringLiteral("actSavePdf"));
    save->setToolTip(kSavePdfText);
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, [this] { SavePdf(); });
    if (auto* bar = dlg->findChild<QToolBar*>()) {
        bar->addSeparator();
        bar->addAction(save);
    } else {
        dlg->addAction(save);
    }
    savePdf_ = save;
    preview_ = dlg;
    // Large enough to read a page of the table; the preview renders the pages as it is shown.
    if (const QScreen* screen = window_ ? window_->screen() : nullptr) {
        const QRect area = screen->availableGeometry();
        dlg->resize(area.width() * 4 / 5, area.height() * 4 / 5);
    }
    dlg->show();
}

void ReportPreview::Paint(QPrinter* printer) {
    if (ShowState)
        ShowState(QStringLiteral("OK"));
    if (!report_ || !printer)
        return;
    // The print date and time are those of each rendering.
    ReportTexts texts = report_->Texts();
    texts.printedAt = Now();
    report_ = std::make_unique<DailyReport>(*rows_, report_->Columns(), texts);
    QString error;
    if (!report_->Render(*printer, &error))
        ShowFailure(error);
}

void ReportPreview::ShowFailure(const QString& text) {
    dialogs_.Message(kProgramTitle, ErrorBoxText(text), DialogService::Icon::Error);
}

QString ReportPreview::AskWithFileDialog(QWidget* parent, const QString& suggested) {
    QFileDialog dlg(parent, QStringLiteral("Сохранить отчет в PDF"), suggested,
                    QStringLiteral("Документы PDF (*.pdf)"));
    // The program's own dialog, so every text in it is the program's language.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(QStringLiteral("pdf"));
    dlg.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
    dlg.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
    dlg.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файла:"));
    dlg.setLabelText(QFileDialog::Accept, QStringLiteral("Сохранить"));
    dlg.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

bool ReportPreview::SavePdf() {
    if (!report_)
        return false;
    // The documents folder where the desktop has one, else the home folder.
    static QString lastFolder = [] {
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileInfo(docs).isDir() ? docs : QDir::homePath();
    }();
    const QString suggested =
        QDir(lastFolder).filePath(SuggestedFileName(report_->Texts().dateText));
    QWidget* parent = preview_ ? static_cast<QWidget*>(preview_.data()) : window_;
    QString path =
        AskPdfPath ? AskPdfPath(parent, suggested) : AskWithFileDialog(parent, suggested);
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    lastFolder = QFileInfo(path).absolutePath();
    return SavePdfTo(path);
}

bool ReportPreview::SavePdfTo(const QString& path) {
    if (!report_)
        return false;
    ReportTexts texts = report_->Texts();
    texts.printedAt = Now();
    const DailyReport report(*rows_, report_->Columns(), texts);
    QString error;
    if (!WriteReportPdf(report, path, Printer().pageLayout(), &error)) {
        ShowFailure(error);
        return false;
    }
    return true;
}

} // namespace rof2
