/*
 * Draws the temperature graph of one suspension into a PNG file. WriteGraphPicture checks the
 * request, loads the records and suspensions from the store, and filters them as the records view
 * would. It then builds the lines into a GraphChart, paints it off screen with RenderGraph and
 * writes the picture through QSaveFile. Each outcome comes back as a status and a Russian message.
 */
#include "output/graphpicture.h"

#include "database/rof2store.h"
#include "models/recordset.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>

namespace rof2 {

std::optional<QSize> ParseGraphSize(const QString& text) {
    // Two numbers of one to five digits, with optional spaces, joined by one of the listed x
    // letters or an asterisk; for example " 800 x 600 " gives 800 by 600.
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{1,5})\\s*[xXхХ*]\\s*(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QSize s(m.captured(1).toInt(), m.captured(2).toInt());
    // A size outside the limits gives no value, the same as text that does not match.
    if (s.width() < kGraphMinSize.width() || s.height() < kGraphMinSize.height() ||
        s.width() > kGraphMaxSize.width() || s.height() > kGraphMaxSize.height())
        return std::nullopt;
    return s;
}

QImage RenderGraph(GraphChart& chart, const QSize& size) {
    // The scene only borrows the chart: it is taken out again before returning, so the scene's
    // destruction does not delete the caller's chart.
    QGraphicsScene scene;
    scene.addItem(&chart);
    chart.setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
    // The axes' labels change with the ranges, and the plot area with the labels: a few
    // rounds of layout settle it (each round places every point again, so no more than it
    // takes).
    QRectF area;
    // The area starts empty, so at least one round always runs; the loop ends after four rounds or
    // once the plot area stays the same.
    for (int i = 0; i < 4 && chart.plotArea() != area; ++i) {
        area = chart.plotArea();
        QCoreApplication::sendPostedEvents();
        if (chart.layout())
            chart.layout()->activate();
        chart.Relayout();
    }
    // A new QImage's memory is not cleared, so it is filled white before the scene is painted over
    // it.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The painter ends with this block, before the chart leaves the scene and the image is
        // returned.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        scene.render(&p, QRectF(image.rect()), QRectF(QPointF(0, 0), QSizeF(size)));
    }
    scene.removeItem(&chart);
    return image;
}

GraphPictureResult WriteGraphPicture(Rof2Store& store, const Settings& settings,
                                     const GraphPictureRequest& request) {
    GraphPictureResult result;
    // Each check returns at its first failure with only the message set, leaving the status at the
    // value GraphPictureResult starts with.
    if (request.suspension < 1 || request.suspension > SuspensionIndex::kMaxNomer) {
        result.message = QStringLiteral("Неверный номер подвески: %1 (допустимо 1…%2)")
                             .arg(request.suspension)
                             .arg(SuspensionIndex::kMaxNomer);
        return result;
    }
    if (request.level != kAllLevels && (request.level < 1 || request.level > kMaxLevels)) {
        result.message = QStringLiteral("Неверный уровень: %1 (допустимо 1…%2)")
                             .arg(request.level)
                             .arg(kMaxLevels);
        return result;
    }
    // An empty date is allowed and turns the date filter off, so the graph covers every date of
    // the suspension.
    if (!request.date.isEmpty() && !DateFromListText(request.date).isValid()) {
        result.message = QStringLiteral("Неверная дата: %1 (нужно ДД.ММ.ГГГГ)").arg(request.date);
        return result;
    }
    if (request.file.isEmpty()) {
        result.message = QStringLiteral("Не указан файл рисунка");
        return result;
    }
    // The size is checked here too, since a request need not come through ParseGraphSize.
    if (request.size.width() < kGraphMinSize.width() ||
        request.size.height() < kGraphMinSize.height() ||
        request.size.width() > kGraphMaxSize.width() ||
        request.size.height() > kGraphMaxSize.height()) {
        result.message = QStringLiteral("Неверный размер рисунка: %1x%2 (от %3x%4 до %5x%6)")
                             .arg(request.size.width())
                             .arg(request.size.height())
                             .arg(kGraphMinSize.width())
                             .arg(kGraphMinSize.height())
                             .arg(kGraphMaxSize.width())
                             .arg(kGraphMaxSize.height());
        return result;
    }

    RecordSet rows;
    SuspensionIndex suspensions;
    QString error;
    if (!rows.Load(store, &error) || !suspensions.Load(store, &error)) {
        result.status = GraphPictureResult::StoreFailed;
        result.message = QStringLiteral("Не удалось прочитать записи: %1").arg(error);
        return result;
    }
    // The records view's filters: the date chosen (or none) and the suspension given.
    RecordFilter filter;
    filter.date = request.date.isEmpty() ? RecordFilter::DateOff : RecordFilter::DateChosen;
    filter.dateText = request.date;
    filter.suspension = RecordFilter::SuspensionChosen;
    filter.suspensionText = QString::number(request.suspension);
    // Only the indexes of the rows that pass the filters come back; the whole set stays loaded for
    // BuildGraphLines.
    const std::vector<int> shown = rows.Filter(filter, QDate::currentDate());

    GraphChart chart;
    chart.SetSetpoint(settings.integer(SettingKey::tSetpoint));
    // The legend names the levels only when all levels are drawn.
    chart.SetLines(BuildGraphLines(rows, shown, request.level,
                                   GraphLevelCount(suspensions, request.suspension)),
                   request.level == kAllLevels);
    // Nothing is written when no row gives a point, so an earlier picture at that path stays as it
    // was.
    if (!chart.HasPoints()) {
        result.status = GraphPictureResult::NoData;
        result.message = kGraphNoData;
        return result;
    }
    int points = 0;
    for (const GraphLine& line : chart.Lines())
        points += static_cast<int>(line.points.size());

    const QImage image = RenderGraph(chart, request.size);
    QSaveFile file(request.file);
    QImageWriter writer(&file, "png");
    // The steps run in order and stop at the first failure; without commit QSaveFile drops its
    // temporary file and leaves the target untouched.
    if (!file.open(QIODevice::WriteOnly) || !writer.write(image) || !file.commit()) {
        result.status = GraphPictureResult::WriteFailed;
        // The file's own error is preferred; otherwise the writer's explains the failure.
        const QString why =
            file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        result.message =
            QStringLiteral("Не удалось записать рисунок %1: %2").arg(request.file, why);
        return result;
    }
    result.status = GraphPictureResult::Written;
    result.points = points;
    result.message =
        QStringLiteral("Рисунок записан: %1 (точек: %2)").arg(request.file).arg(points);
    // A legend cut short still counts as written; the message only asks for a taller picture.
    if (!chart.LegendFits())
        result.message +=
            QStringLiteral("; не все уровни поместились в подписи, увеличьте высоту рисунка");
    return result;
}

} // namespace rof2
