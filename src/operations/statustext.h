#pragma once
// The status-bar and caption texts of the device operations.
#include "device/resultcodes.h"

#include <QString>

#include <optional>

namespace rof2 {

inline const QString kProgramTitle = QStringLiteral("Сервис для РОФ-2");
inline const QString kOperationRunning = QStringLiteral("выполняется...");
inline const QString kBatteryUnknownHint = QStringLiteral("Состояние аккумуляора не определено");

// The text of a result code for the fourth status panel; none for codes that
// leave the panel as it is (anything outside 0..4).
std::optional<QString> ResultText(ResultCode code);

// The main window's caption for a connected logger and for none.
QString ConnectedCaption(const QString& productName, const QString& serialNumber);
QString DisconnectedCaption();

} // namespace rof2
