#pragma once
// The temperature graph without a window: the records of one suspension, filtered as the
// records view filters them, drawn into a picture file. What the command-line tool calls.
// The chart's text items come from the widgets module: the caller needs a QApplication (on
// the offscreen platform no display is needed), a QGuiApplication is not enough.
#include "output/graphchart.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace rof2 {

class Rof2Store;
class Settings;

struct GraphPictureRequest {
    int suspension = -1;   // PodvN
    int level = 1;         // 1 ... 24, or kAllLevels
    QString date;          // "dd.MM.yyyy" as the date filter takes it; empty: every date
    QString file;          // the PNG written
    QSize size{1000, 600}; // pixels
};

struct GraphPictureResult {
    enum Status { Written, NoData, BadRequest, StoreFailed, WriteFailed };
    Status status = BadRequest;
    QString message; // for the user, in Russian
    int points = 0;  // drawn, when written
};

inline const QString kGraphNoData = QStringLiteral("Нет данных");
inline constexpr QSize kGraphMinSize{200, 150};
inline constexpr QSize kGraphMaxSize{8000, 8000};

// "WxH" ("1200x800"; "х" and "*" serve too), within the limits above; nothing otherwise.
std::optional<QSize> ParseGraphSize(const QString& text);

// The chart painted at `size` on white, laid out for that size first.
QImage RenderGraph(GraphChart& chart, const QSize& size);

// Reads the records and suspensions, draws the request's lines with the setpoint of the
// settings and writes the PNG (whole or not at all). No point to draw: no file, NoData.
GraphPictureResult WriteGraphPicture(Rof2Store& store, const Settings& settings,
                                     const GraphPictureRequest& request);

} // namespace rof2
