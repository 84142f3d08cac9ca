/*
 * Takes a command's arguments out of the held list one kind at a time: each Take call shrinks
 * args_, and CheckNothingLeft at the end reports whatever no call consumed. Errors go through
 * SetError, which keeps only the first message, so later problems never hide the earliest one. The
 * --suspension helpers check a number against SuspensionIndex::kMaxNomer and word the refusal.
 */
#include "cli/arguments.h"

#include "models/recordset.h"

namespace rof2::cli {

bool Arguments::TakeFlag(const QString& name) {
    const qsizetype before = args_.size();
    // removeAll drops every copy, so the size comparison is true for one or several occurrences:
    // "--all --all" counts as one flag and leaves nothing behind.
    args_.removeAll(name);
    return args_.size() != before;
}

std::optional<QString> Arguments::TakeValue(const QString& name) {
    std::optional<QString> value;
    const QString prefix = name + QLatin1Char('=');
    // i advances only when nothing was removed, because after a removal the next argument has slid
    // into slot i. When the option appears more than once the last value wins: "--date a --date=b"
    // gives "b".
    for (qsizetype i = 0; i < args_.size();) {
        if (args_[i] == name) {
            // A following option is not a value: "--date --today" lacks the date.
            if (i + 1 >= args_.size() || args_[i + 1].startsWith(QStringLiteral("--"))) {
                SetError(QStringLiteral("у параметра %1 нет значения").arg(name));
                // The bare name is still removed, so CheckNothingLeft does not report it a second
                // time as an unknown option.
                args_.removeAt(i);
                continue;
            }
            value = args_[i + 1];
            args_.remove(i, 2);
        } else if (args_[i].startsWith(prefix)) {
            value = args_[i].mid(prefix.size());
            args_.removeAt(i);
        } else {
            ++i;
        }
    }
    return value;
}

std::optional<QString> Arguments::TakePositional() {
    for (qsizetype i = 0; i < args_.size(); ++i) {
        // "-5" is a number (a negative correction), not an option.
        const QString& a = args_[i];
        bool number = false;
        a.toInt(&number);
        // Example: "-5" converts, so it is returned; "--all" does not convert and starts with a
        // dash, so it is skipped; "read" never starts with a dash.
        if (!a.startsWith(QLatin1Char('-')) || number) {
            QString value = a;
            args_.removeAt(i);
            return value;
        }
    }
    return std::nullopt;
}

bool Arguments::CheckNothingLeft() {
    if (args_.isEmpty())
        return true;
    const QString& first = args_.first();
    SetError(first.startsWith(QLatin1Char('-'))
                 ? QStringLiteral("неизвестный параметр %1").arg(first)
                 : QStringLiteral("лишний аргумент %1").arg(first));
    return false;
}

std::optional<int> ParseSuspension(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 1 || n > SuspensionIndex::kMaxNomer)
        return std::nullopt;
    return n;
}

QString BadSuspensionText(const QString& text) {
    return QStringLiteral("номер подвески «%1» не число от 1 до %2")
        .arg(text)
        .arg(SuspensionIndex::kMaxNomer);
}

} // namespace rof2::cli
