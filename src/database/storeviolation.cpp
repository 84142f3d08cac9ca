#include "database/storeviolation.h"

#include <QSqlError>
#include <QStringList>

namespace rof2 {
namespace {

// CHECK constraints are named <Field>_<rule> in the schema; see schema.cpp.
ViolationKind KindOfRule(const QString& rule) {
    if (rule == QLatin1String("min"))
        return ViolationKind::BelowMinimum;
    if (rule == QLatin1String("max"))
        return ViolationKind::AboveMaximum;
    return ViolationKind::Other;
}

QString Wording(ViolationKind kind, const QString& field) {
    switch (kind) {
    case ViolationKind::DuplicateKey:
        return QStringLiteral("Поле %1: такое значение ключа уже есть.").arg(field);
    case ViolationKind::BelowMinimum:
        return QStringLiteral("Поле %1: значение меньше допустимого.").arg(field);
    case ViolationKind::AboveMaximum:
        return QStringLiteral("Поле %1: значение больше допустимого.").arg(field);
    case ViolationKind::MissingValue:
        return QStringLiteral("Поле %1 должно иметь значение.").arg(field);
    case ViolationKind::Other:
        break;
    }
    return QStringLiteral("Поле %1: недопустимое значение.").arg(field);
}

// "Podvs.Nomer, Podvs.SensCnt" -> "Nomer, SensCnt"
QString FieldsOf(const QString& list) {
    QStringList out;
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        out << p.mid(p.lastIndexOf(QLatin1Char('.')) + 1);
    }
    return out.join(QStringLiteral(", "));
}

StoreViolation Make(ViolationKind kind, const QString& field) {
    return StoreViolation{kind, field, Wording(kind, field)};
}

} // namespace

std::optional<StoreViolation> ViolationFromMessage(const QString& message) {
    static const QLatin1String kCheck("CHECK constraint failed: ");
    static const QLatin1String kNotNull("NOT NULL constraint failed: ");
    static const QLatin1String kUnique("UNIQUE constraint failed: ");
    const QString m = message.trimmed();
    if (m.startsWith(kCheck)) {
        const QString name = m.mid(kCheck.size()).trimmed();
        const qsizetype us = name.lastIndexOf(QLatin1Char('_'));
        if (us <= 0) // an unnamed rule: SQLite quotes its expression, field unknown
            return StoreViolation{ViolationKind::Other, QString(), m};
        return Make(KindOfRule(name.mid(us + 1)), name.left(us));
    }
    if (m.startsWith(kNotNull))
        return Make(ViolationKind::MissingValue, FieldsOf(m.mid(kNotNull.size())));
    if (m.startsWith(kUnique))
        return Make(ViolationKind::DuplicateKey, FieldsOf(m.mid(kUnique.size())));
    return std::nullopt;
}

std::optional<StoreViolation> ViolationFromError(const QSqlError& error) {
    if (error.type() == QSqlError::NoError)
        return std::nullopt;
    return ViolationFromMessage(error.databaseText());
}

} // namespace rof2
