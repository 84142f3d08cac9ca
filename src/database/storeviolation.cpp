#include "database/storeviolation.h"

#include <QHash>
#include <QRegularExpression>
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

std::optional<StoreViolation> ViolationFromServer(const QString& state, const QString& message) {
    // Class 23 is the rules of the tables. The names the server quotes (in whatever language
    // it speaks) are the rule's, the key's or the field's, as the schema names them.
    if (!state.startsWith(QLatin1String("23")))
        return std::nullopt;
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    QStringList names;
    const QString firstLine = message.section(QLatin1Char('\n'), 0, 0);
    for (auto it = quoted.globalMatch(firstLine); it.hasNext();)
        names << it.next().captured(1);
    if (state == QLatin1String("23502")) // not-null: the field comes first
        return Make(ViolationKind::MissingValue, names.value(0));
    const QString rule = names.value(names.size() - 1);
    if (state == QLatin1String("23514")) {
        const qsizetype us = rule.lastIndexOf(QLatin1Char('_'));
        if (us <= 0)
            return StoreViolation{ViolationKind::Other, QString(), firstLine.trimmed()};
        return Make(KindOfRule(rule.mid(us + 1)), rule.left(us));
    }
    if (state == QLatin1String("23505")) {
        // The keys of the schema and the fields they hold, as the file reports them.
        static const QHash<QString, QString> keys = {
            {QStringLiteral("tblTemperIndex1"), QStringLiteral("DateTime, RecN")},
            {QStringLiteral("ByDateTimeRecN"), QStringLiteral("DateTime, RecN")},
            {QStringLiteral("PodvsKey"), QStringLiteral("Nomer")},
            {QStringLiteral("SyncKey"), QStringLiteral("SerN")},
        };
        return Make(ViolationKind::DuplicateKey, keys.value(rule));
    }
    return StoreViolation{ViolationKind::Other, QString(), firstLine.trimmed()};
}

std::optional<StoreViolation> ViolationFromError(const QSqlError& error) {
    if (error.type() == QSqlError::NoError)
        return std::nullopt;
    // A server's SQLSTATE has five characters; SQLite's codes are numbers of up to four digits.
    const QString state = error.nativeErrorCode();
    if (state.size() == 5)
        return ViolationFromServer(state, error.databaseText());
    return ViolationFromMessage(error.databaseText());
}

} // namespace rof2
