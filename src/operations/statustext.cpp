/*
 * Maps result codes 0 to 4 to status-panel texts and builds the window caption from the program
 * title, product name and serial number.
 */
#include "operations/statustext.h"

namespace rof2 {

std::optional<QString> ResultText(ResultCode code) {
    switch (code) {
    case kRcOk:
        return QStringLiteral("OK");
    case kRcNotConnected:
        return QStringLiteral("Ошибка: USB неактивен!");
    case kRcSoftwareFault:
        return QStringLiteral("Ошибка: программный сбой!");
    case kRcNoReply:
        return QStringLiteral("Ошибка: нет ответа от РОФ-2!");
    case kRcCannotSend:
        return QStringLiteral("Ошибка: невозможно передать данные!");
    // Any other code yields none, so the caller leaves the fourth panel unchanged.
    default:
        return std::nullopt;
    }
}

QString ConnectedCaption(const QString& productName, const QString& serialNumber) {
    return kProgramTitle + QStringLiteral(" - подключен ") + productName +
           QStringLiteral(", с/н ") + serialNumber;
}

QString DisconnectedCaption() {
    return kProgramTitle + QStringLiteral(" - нет подключения");
}

} // namespace rof2
