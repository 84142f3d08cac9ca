#pragma once
// Clearing the logger's memory and clearing the records table: the questions
// asked first and the logger's side of the memory clear.
#include "device/resultcodes.h"
#include "device/usblink.h"

#include <QString>

namespace rof2 {

inline const QString kClearDevCaptionSuffix = QStringLiteral(" - Очистка памяти");
inline const QString kClearDevQuestion =
    QStringLiteral("Внимание!\rИз памяти РОФ-2 будут удалены все записи.\rПродолжить?");

inline const QString kClearDbCaptionSuffix = QStringLiteral(" - Очистка базы данных");
inline const QString kClearDbQuestion =
    QStringLiteral("Внимание!\rИз базы данных будут удалены все записи.\rПродолжить?");

// 30 41, then, only when that succeeded, the follow-up 89 76 47 that makes the
// logger erase. Returns the code of the last exchange made.
ResultCode ClearLoggerMemory(UsbLink& link);

} // namespace rof2
