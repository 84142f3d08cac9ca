#pragma once
// The user's message for a registry row that the suspensions table refused,
// built from the violation report the same way for the editor and the import.
#include "database/storeviolation.h"

#include <QString>

namespace rof2 {

// Appended to the program title to caption the message box.
inline const QString kRegistryErrorCaptionSuffix = QStringLiteral(" - Ошибка ввода");

struct RegistryMessage {
    QString statusText; // status panel 3: the field's opening words, or the store's text
    QString boxText;    // the message box; "\r" separates its lines
};

RegistryMessage BuildRegistryMessage(const StoreViolation& violation);

} // namespace rof2
