/*
 * Turns a finished import's result into its closing texts: the new-record count, and an
 * explanation of what stays only in the logger, with lines joined by a carriage return and one
 * remedy for each cause.
 */
#include "operations/importsummary.h"

#include <QStringList>

namespace rof2 {

QString NewRecordsText(int count) {
    return QString::asprintf("Новых записей: %d", count);
}

QString LeftInLoggerText(const ImportResult& r) {
    QStringList lines;
    if (r.trimmedAway > 0) {
        lines << QStringLiteral("Записей РОФ-2, которые старше хранимых в базе данных и "
                                "потому не сохранены: %1.")
                     .arg(r.trimmedAway);
    }
    // Incomplete and unreadable blocks are reported as one count: 1 unreadable plus 2 incomplete
    // gives 3.
    const int unreadable = r.unreadableBlocks + r.incompleteBlocks;
    if (unreadable > 0) {
        lines << QStringLiteral("Блоков памяти РОФ-2, не прочитанных без ошибок и при "
                                "повторном чтении: %1.")
                     .arg(unreadable);
    }
    // No cause yields an empty string, before the shared sentence about clearing is added.
    if (lines.isEmpty())
        return QString();
    lines << QStringLiteral("Эти записи есть только в памяти РОФ-2, поэтому очистка РОФ-2 "
                            "недоступна.");
    if (r.trimmedAway > 0) {
        lines << QStringLiteral("Чтобы сохранить их, увеличьте «Макс. к-во записей» на "
                                "вкладке «Настройки» или сначала экспортируйте записи базы "
                                "данных, затем прочитайте записи снова.");
    }
    if (unreadable > 0)
        lines << QStringLiteral("Повторите чтение записей.");
    return lines.join(QLatin1Char('\r'));
}

} // namespace rof2
