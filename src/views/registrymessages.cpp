/*
 * Turns a store violation into two texts. The field is found by searching the store's text for a
 * column name. The status text gets that field's opening words, or the store's text unchanged. The
 * box text completes those words with a rule chosen by the violation kind.
 */
#include "views/registrymessages.h"

namespace rof2 {

RegistryMessage BuildRegistryMessage(const StoreViolation& v) {
    enum class Field { Number, SensorCount, Unknown };
    Field field = Field::Unknown;
    QString message = v.text;
    // "Nomer" is tested first, so a text naming both columns counts as the number.
    if (v.text.contains(QLatin1String("Nomer"))) {
        field = Field::Number;
        message = QStringLiteral("Номер подвески ");
    } else if (v.text.contains(QLatin1String("SensCnt"))) {
        field = Field::SensorCount;
        message = QStringLiteral("Количество датчиков ");
    }
    RegistryMessage out;
    out.statusText = message;

    const QString fixValue =
        QStringLiteral("\rВведите корректное значение или отмените изменения.");
    const QString giveValue = QStringLiteral("\rВведите значение или отмените изменения.");
    // Picks the word forms that agree with each field's opening words.
    const bool number = field == Field::Number;
    switch (v.kind) {
    case ViolationKind::DuplicateKey:
        message = QStringLiteral("Подвеска с таким номером уже существует!") + fixValue;
        break;
    case ViolationKind::BelowMinimum:
        // With no known field, the box keeps the store's own text for this kind, as it does for
        // Other.
        if (field != Field::Unknown)
            message += (number ? QStringLiteral("не должен быть меньше 1!")
                               : QStringLiteral("не должно быть меньше 1!")) +
                       fixValue;
        break;
    case ViolationKind::AboveMaximum:
        if (field != Field::Unknown)
            message += (number ? QStringLiteral("не должен быть больше 255!")
                               : QStringLiteral("не должно быть больше 24!")) +
                       fixValue;
        break;
    case ViolationKind::MissingValue:
        if (field != Field::Unknown)
            message += (number ? QStringLiteral("должен иметь значение!")
                               : QStringLiteral("должно иметь значение!")) +
                       giveValue;
        break;
    case ViolationKind::Other:
        break;
    }
    out.boxText = message;
    return out;
}

} // namespace rof2
