#include "database/serveraddress.h"

#include <QRegularExpression>
#include <QStringList>

namespace rof2 {
namespace {

const QLatin1String kScheme("postgresql://");

// Host names of letters, digits and hyphens between dots (an IPv4 address is one too).
bool IsHostName(const QString& s) {
    // Each dot-separated label has 1 to 63 characters, starts and ends with a letter or digit, and
    // may hold hyphens in between. The whole name is at most 253 characters.
    static const QRegularExpression re(QStringLiteral(
        "^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}"
        "[A-Za-z0-9])?)*$"));
    return s.size() <= 253 && re.match(s).hasMatch();
}

bool IsIpv6(const QString& s) {
    // This is only a rough test of shape: 2 to 45 characters of hex digits, colons and dots, with
    // at least one colon.
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f:.]{2,45}$"));
    return s.contains(QLatin1Char(':')) && re.match(s).hasMatch();
}

// Database and user names: what a server takes without quoting, plus dots and hyphens.
bool IsPlainName(const QString& s) {
    // A name is 1 to 63 characters, and its first character cannot be a dot or a hyphen.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,62}$"));
    return re.match(s).hasMatch();
}

bool IsSslMode(const QString& s) {
    static const QStringList modes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                                      QStringLiteral("prefer"),    QStringLiteral("require"),
                                      QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes.contains(s);
}

// Records the reason when the caller passed a place for it, and always yields no address.
std::optional<ServerAddress> Refuse(QString* problem, const QString& why) {
    if (problem)
        *problem = why;
    return std::nullopt;
}

} // namespace

// Leading and trailing spaces are ignored and the scheme may be in any case, so this only tells
// whether the text is meant as a server address.
bool ServerAddress::IsServerUrl(const QString& text) {
    return text.trimmed().startsWith(kScheme, Qt::CaseInsensitive);
}

std::optional<ServerAddress> ServerAddress::Parse(const QString& url, QString* problem) {
    // The address form shown to the user in several of the messages below.
    const QString form = QStringLiteral("postgresql://сервер[:порт]/база?user=имя");
    if (!url.startsWith(kScheme))
        return Refuse(problem, QStringLiteral("адрес базы данных должен иметь вид %1").arg(form));
    QString rest = url.mid(kScheme.size());
    // After the scheme, only printable ASCII other than space is allowed. This also keeps the
    // later checks free of non-Latin letters.
    for (const QChar c : rest) {
        if (c.isSpace() || c.unicode() < 0x20 || c.unicode() > 0x7E)
            return Refuse(problem, QStringLiteral("в адресе базы данных недопустимые символы "
                                                  "(пробелы, управляющие или не латинские)"));
    }
    // A user:password@ part is refused outright. The user comes only from user= and the password
    // only from the installation's setting.
    if (rest.contains(QLatin1Char('@')))
        return Refuse(problem,
                      QStringLiteral("имя пользователя и пароль в адресе сервера не пишутся: "
                                     "пользователь задаётся параметром user=, пароль — "
                                     "TablePassword установки"));
    if (rest.contains(QLatin1Char('#')))
        return Refuse(problem, QStringLiteral("в адресе базы данных недопустим знак #"));

    ServerAddress a;
    // The first slash ends the host and port. Everything after it is the database name and the
    // query.
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return Refuse(problem,
                      QStringLiteral("в адресе базы данных нет имени базы (%1)").arg(form));
    QString authority = rest.left(slash);
    rest = rest.mid(slash + 1);

    // Host, then the port after the last colon (outside the brackets of an IPv6 address).
    QString port;
    // A bracketed host is an IPv6 address, and its port can only follow the closing bracket. For
    // example, "[::1]:5433" gives host "::1" and port "5433".
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return Refuse(problem, QStringLiteral("в адресе сервера нет закрывающей скобки ]"));
        a.host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return Refuse(problem, QStringLiteral("после адреса сервера в скобках ожидается "
                                                      ":порт"));
            port = after.mid(1);
            if (port.isEmpty())
                return Refuse(problem, QStringLiteral("порт сервера не указан после двоеточия"));
        }
        if (!IsIpv6(a.host))
            return Refuse(problem, QStringLiteral("«%1» не является адресом IPv6").arg(a.host));
    } else {
        // Without brackets, the first colon splits host from port. "db:5432" gives host "db" and
        // port "5432", and "db:" is refused for its empty port.
        const qsizetype colon = authority.indexOf(QLatin1Char(':'));
        a.host = colon < 0 ? authority : authority.left(colon);
        if (colon >= 0) {
            port = authority.mid(colon + 1);
            if (port.isEmpty())
                return Refuse(problem, QStringLiteral("порт сервера не указан после двоеточия"));
        }
        if (a.host.isEmpty())
            return Refuse(problem, QStringLiteral("в адресе базы данных не указан сервер"));
        if (!IsHostName(a.host))
            return Refuse(
                problem, QStringLiteral("«%1» не является именем или адресом сервера").arg(a.host));
    }
    if (!port.isEmpty()) {
        // One to five digits, then a value from 1 to 65535. "0" and "99999" are refused by the
        // range check, and "54a" by the pattern, which leaves p at 0.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        const int p = digits.match(port).hasMatch() ? port.toInt() : 0;
        if (p < 1 || p > 65535)
            return Refuse(
                problem,
                QStringLiteral("порт сервера «%1» не является числом от 1 до 65535").arg(port));
        a.port = p;
    }

    // The database name runs up to the first '?', or to the end when there is no query.
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    a.database = question < 0 ? rest : rest.left(question);
    if (a.database.isEmpty())
        return Refuse(problem,
                      QStringLiteral("в адресе базы данных нет имени базы (%1)").arg(form));
    if (!IsPlainName(a.database))
        return Refuse(problem,
                      QStringLiteral("имя базы данных «%1» недопустимо: только латинские буквы, "
                                     "цифры и знаки _ . -, до 63 символов")
                          .arg(a.database));

    const QString query = question < 0 ? QString() : rest.mid(question + 1);
    bool haveUser = false, haveSsl = false;
    // An empty query still splits into one empty piece, so the loop stops at once. An empty piece
    // inside a query, as in "user=a&&x", gets an empty key and is refused as an unknown parameter.
    for (const QString& pair : query.split(QLatin1Char('&'), Qt::KeepEmptyParts)) {
        if (query.isEmpty())
            break;
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? pair : pair.left(eq);
        const QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        // A key with no '=' gets an empty value, which IsPlainName() refuses.
        if (key == QLatin1String("user")) {
            if (haveUser)
                return Refuse(problem, QStringLiteral("параметр user= указан дважды"));
            if (!IsPlainName(value))
                return Refuse(problem,
                              QStringLiteral("имя пользователя «%1» недопустимо: только латинские "
                                             "буквы, цифры и знаки _ . -, до 63 символов")
                                  .arg(value));
            a.user = value;
            haveUser = true;
        } else if (key == QLatin1String("sslmode")) {
            if (haveSsl)
                return Refuse(problem, QStringLiteral("параметр sslmode= указан дважды"));
            if (!IsSslMode(value))
                return Refuse(problem,
                              QStringLiteral("sslmode=%1 не поддерживается (disable, allow, "
                                             "prefer, require, verify-ca, verify-full)")
                                  .arg(value));
            a.sslMode = value;
            haveSsl = true;
        } else if (key == QLatin1String("password")) {
            return Refuse(problem, QStringLiteral("пароль в адресе сервера не пишется: он берётся "
                                                  "из TablePassword установки"));
        } else {
            return Refuse(problem, QStringLiteral("неизвестный параметр адреса базы данных «%1» "
                                                  "(допустимы user= и sslmode=)")
                                       .arg(key));
        }
    }
    // A user is required even when the rest is valid, so an address with no query is refused here.
    if (!haveUser)
        return Refuse(problem,
                      QStringLiteral("в адресе базы данных не указан пользователь (%1)").arg(form));
    return a;
}

QString ServerAddress::ToString() const {
    const QString host =
        this->host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(this->host) : this->host;
    QString text =
        QStringLiteral("postgresql://%1:%2/%3?user=%4").arg(host).arg(port).arg(database, user);
    if (!sslMode.isEmpty())
        text += QStringLiteral("&sslmode=") + sslMode;
    return text;
}

} // namespace rof2
