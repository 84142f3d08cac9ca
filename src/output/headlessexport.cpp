/*
 * Loads the records and suspensions, puts them in a RecordsModel with the request's day and
 * suspension as the filter, formats them with the settings' decimals and setpoint and the system
 * decimal separator, then hands the model to one of the spreadsheet writers. The sensor column
 * count depends on whether rows survive the filter.
 */
#include "output/headlessexport.h"

#include "database/rof2store.h"
#include "models/recordset.h"
#include "settings/settings.h"

namespace rof2 {

ExportResult ExportRecords(Rof2Store& store, const Settings& settings,
                           const HeadlessExportRequest& request) {
    ExportResult result;
    RecordSet rows;
    SuspensionIndex suspensions;
    QString error;
    // The suspensions load only if the records loaded, so `error` holds the reason of whichever
    // load failed.
    if (!rows.Load(store, &error) || !suspensions.Load(store, &error)) {
        result.error = QStringLiteral("Не удалось прочитать записи: %1").arg(error);
        return result;
    }
    RecordsModel model;
    model.SetData(std::move(rows), std::move(suspensions));
    RecordFilter filter;
    // An invalid date or a negative suspension leaves that part of the filter as RecordFilter sets
    // it.
    if (request.date.isValid()) {
        filter.date = RecordFilter::DateChosen;
        filter.dateText = DateListText(request.date);
    }
    if (request.suspension >= 0) {
        filter.suspension = RecordFilter::SuspensionChosen;
        filter.suspensionText = QString::number(request.suspension);
    }
    // Today's date is what the filter gets as its reference day.
    model.ApplyFilter(filter, QDate::currentDate());
    ViewFormat format;
    format.decimals = settings.integer(SettingKey::Decs);
    format.setpoint = settings.integer(SettingKey::tSetpoint);
    format.decimalPoint = QLocale::system().decimalPoint();
    model.SetFormat(format);

    SheetExportOptions options;
    options.layout = request.layout;
    options.asText = request.asText.value_or(settings.boolean(SettingKey::ExportAsText));
    // The sensor columns as the records view lays them out for these rows; an empty
    // view keeps the count it was left with.
    options.levels = model.rowCount() > 0
                         ? model.SensorColumns(settings.boolean(SettingKey::ExcColsDis))
                         : settings.integer(SettingKey::MaxTCnt);
    // An explicit format ignores the suffix; BySuffix leaves the switch and WriteSpreadsheet picks
    // CSV for a ".csv" suffix in any case and XLSX for anything else.
    switch (request.format) {
    case HeadlessExportRequest::Format::Xlsx:
        return WriteXlsx(model, options, request.file);
    case HeadlessExportRequest::Format::Csv:
        return WriteCsv(model, options, request.file);
    case HeadlessExportRequest::Format::BySuffix:
        break;
    }
    return WriteSpreadsheet(model, options, request.file);
}

} // namespace rof2
