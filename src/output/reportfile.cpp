/*
 * Writes the daily report as a PDF through a QSaveFile, and builds that report from the store for
 * callers without a window. WriteDailyReport loads the records, filters them to one day, formats
 * them with the settings, decides the sensor columns and page orientation, and passes the result
 * to WriteReportPdf, reporting each outcome as a status with a Russian message.
 */
#include "output/reportfile.h"

#include "database/rof2store.h"
#include "models/optionmodel.h"
#include "models/recordset.h"
#include "output/timeformat.h"
#include "settings/settings.h"

#include <QDir>
#include <QLocale>
#include <QPdfWriter>
#include <QSaveFile>

namespace rof2 {

bool WriteReportPdf(const DailyReport& report, const QString& path, const QPageLayout& page,
                    QString* error, int* pages) {
    // Fills `error` only when the caller gave one and always returns false, so each failure path
    // is a single return.
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Не удалось сохранить отчет в файл %1: %2")
                         .arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    // QSaveFile writes aside and replaces the target only on commit, so a failed run leaves any
    // earlier file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    QString why;
    {
        // The writer lives in its own block, so it is gone before the file is committed.
        QPdfWriter pdf(&file);
        pdf.setCreator(QStringLiteral("Сервис для РОФ-2"));
        pdf.setTitle(report.Texts().header1 + ReportDateLine(report.Texts().dateText));
        // An invalid layout leaves the writer's own page size and orientation.
        if (page.isValid()) {
            pdf.setPageSize(page.pageSize());
            pdf.setPageOrientation(page.orientation());
        }
        // Cancelling makes sure this partial output can never be committed.
        if (!report.Render(pdf, &why, pages)) {
            file.cancelWriting();
            return fail(why);
        }
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

// Names match exactly and case-sensitively; "Landscape" gives none.
std::optional<int> PaperOrientFromName(const QString& name) {
    if (name == QLatin1String("landscape"))
        return 0;
    if (name == QLatin1String("portrait"))
        return 1;
    if (name == QLatin1String("auto"))
        return 2;
    return std::nullopt;
}

ReportOutcome WriteDailyReport(const Settings& settings, Rof2Store& store,
                               const ReportRequest& request) {
    ReportOutcome out;
    RecordSet rows;
    SuspensionIndex suspensions;
    QString error;
    if (!rows.Load(store, &error) || !suspensions.Load(store, &error)) {
        out.status = ReportOutcome::Status::StoreFailed;
        out.message = error;
        return out;
    }
    const bool excColsDis = settings.boolean(SettingKey::ExcColsDis);
    RecordsModel model;
    model.SetData(std::move(rows), std::move(suspensions));
    RecordFilter filter;
    // Only the date filter is set, to the requested day, relative to the request's own moment
    // rather than the clock.
    filter.date = RecordFilter::DateChosen;
    filter.dateText = DateListText(request.date);
    model.ApplyFilter(filter, request.now.date());
    out.rows = model.rowCount();
    // A day without rows writes no file and reports NoRecords.
    if (out.rows == 0) {
        out.status = ReportOutcome::Status::NoRecords;
        out.message = QStringLiteral("За %1 записей нет: отчет не создан.").arg(filter.dateText);
        return out;
    }
    ViewFormat format;
    format.decimals = settings.integer(SettingKey::Decs);
    format.setpoint = settings.integer(SettingKey::tSetpoint);
    format.decimalPoint = QLocale::system().decimalPoint();
    model.SetFormat(format);

    // The sensor columns as the records view lays them out for that day.
    const int sensorColumns = model.SensorColumns(excColsDis);
    ReportTexts texts;
    texts.header1 = settings.text(SettingKey::ReportHeader1);
    texts.header2 = settings.text(SettingKey::ReportHeader2);
    texts.dateText = filter.dateText;
    texts.setpoint = format.setpoint;
    texts.printedAt = request.now;
    texts.timeFormat = QString::fromLatin1(kPrintTimeFormat);
    const DailyReport report(model, ReportColumns(sensorColumns), texts);

    // The request's orientation overrides the setting; ReportOrientation also gets the column
    // count, and portrait is used when it gives none.
    const int orient = request.paperOrient.value_or(settings.integer(SettingKey::PaperOrient));
    const QPageLayout page(QPageSize(QPageSize::A4),
                           ReportOrientation(orient, sensorColumns).value_or(QPageLayout::Portrait),
                           DailyReport::Margins(), QPageLayout::Millimeter);
    // The page count is written straight into the outcome.
    if (!WriteReportPdf(report, request.pdfPath, page, &error, &out.pages)) {
        out.status = ReportOutcome::Status::FileFailed;
        out.message = error;
        return out;
    }
    out.status = ReportOutcome::Status::Written;
    out.message = QStringLiteral("Отчет за %1 сохранен в %2 (записей: %3, листов: %4).")
                      .arg(filter.dateText, QDir::toNativeSeparators(request.pdfPath))
                      .arg(out.rows)
                      .arg(out.pages);
    return out;
}

} // namespace rof2
