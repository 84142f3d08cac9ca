// The store on a PostgreSQL server: the connection, the checks that take a database as this
// program's or refuse it, and opening a lost connection again.
#include "database/rof2store.h"

#include "database/schema.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace rof2 {

// What the check of a server database found.
struct ServerCheck {
    StoreOpenError error = StoreOpenError::None;
    QString text;
    bool created = false;
};

namespace {

// Held while a database is checked or its tables are made, so that two PCs starting on an
// empty database do not both make them. This program's own number.
constexpr qint64 kSchemaLockKey = 0x524F4632'00LL;

// SQLSTATE classes of a session that is gone: 08 (connection exception) and 57P (the server
// ended the session: terminated, shutting down, restarting).
bool IsConnectionLoss(const QSqlError& e) {
    const QString code = e.nativeErrorCode();
    return code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P"));
}

ServerCheck Refused(StoreOpenError e, const QString& text) {
    return ServerCheck{e, text, false};
}

QString KindName(QChar relkind) {
    switch (relkind.toLatin1()) {
    case 'r':
    case 'p':
        return QStringLiteral("таблица");
    case 'i':
    case 'I':
        return QStringLiteral("индекс");
    case 'v':
    case 'm':
        return QStringLiteral("представление");
    case 'S':
        return QStringLiteral("последовательность");
    default:
        return QStringLiteral("объект");
    }
}

} // namespace

bool Rof2Store::OpenServer(const QString& url, const QString& password) {
    Close();
    openError_ = StoreOpenError::None;
    errorText_.clear();
    created_ = false;
    QString problem;
    const std::optional<ServerAddress> address = ServerAddress::Parse(url.trimmed(), &problem);
    if (!address)
        return Fail(StoreOpenError::Address,
                    QStringLiteral("Адрес базы данных (Database= в install.ini) не принят: %1.")
                        .arg(problem));
    server_ = true;
    address_ = *address;
    password_ = password;
    filePath_ = address_.ToString();
    if (!OpenServerConnection())
        return Fail(openError_, errorText_);
    return true;
}

bool Rof2Store::OpenServerConnection() {
    DropConnection();
    const QString where = filePath_;
    ServerCheck outcome;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName_);
        if (!db.isValid()) {
            openError_ = StoreOpenError::Io;
            errorText_ = QStringLiteral("Драйвер PostgreSQL для Qt не установлен (пакет "
                                        "libqt6sql6-psql); база данных %1 недоступна.")
                             .arg(where);
            return false;
        }
        // Each part on its own: the driver quotes them, nothing is pasted from outside.
        db.setHostName(address_.host);
        db.setPort(address_.port);
        db.setDatabaseName(address_.database);
        db.setUserName(address_.user);
        db.setPassword(password_);
        QStringList options = {QStringLiteral("connect_timeout=10"),
                               QStringLiteral("application_name=rof2-service")};
        if (!address_.sslMode.isEmpty()) // one of the modes ServerAddress accepts
            options << QStringLiteral("sslmode=") + address_.sslMode;
        db.setConnectOptions(options.join(QLatin1Char(';')));
        if (!db.open())
            outcome = Refused(StoreOpenError::Io,
                              QStringLiteral("Сервер базы данных %1 недоступен: %2")
                                  .arg(where, Scrubbed(db.lastError().databaseText().trimmed())));
        else
            outcome = CheckServerSchema(db);
    }
    if (outcome.error != StoreOpenError::None) {
        openError_ = outcome.error;
        errorText_ = outcome.text;
        DropConnection();
        return false;
    }
    created_ = outcome.created;
    if (!PrepareStatements()) {
        openError_ = StoreOpenError::Io;
        errorText_ = QStringLiteral("База данных %1 не открывается: %2.").arg(where, errorText_);
        return false;
    }
    return true;
}

// Accepts the database as ours, creates the tables in an empty one, or refuses it; nothing
// is written to a database that is refused.
ServerCheck Rof2Store::CheckServerSchema(QSqlDatabase& db) {
    const QString where = filePath_;
    QSqlQuery q(db);
    auto engine = [&](const QSqlError& e) {
        return Refused(StoreOpenError::Io, QStringLiteral("База данных %1 не открывается: %2")
                                               .arg(where, Scrubbed(e.databaseText().trimmed())));
    };
    if (!db.transaction())
        return engine(db.lastError());
    auto refuse = [&](ServerCheck c) {
        q.finish();
        db.rollback();
        return c;
    };
    q.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
    q.addBindValue(kSchemaLockKey);
    if (!q.exec())
        return refuse(engine(q.lastError()));
    if (!q.exec(QStringLiteral("SELECT current_schema()")) || !q.next())
        return refuse(engine(q.lastError()));
    if (q.value(0).isNull())
        return refuse(Refused(StoreOpenError::Io,
                              QStringLiteral("В базе данных %1 нет схемы для таблиц (search_path "
                                             "пользователя не называет ни одной существующей).")
                                  .arg(where)));

    // Every object of the schema the tables live in.
    struct Object {
        QString name;
        QChar kind;
    };
    QList<Object> objects;
    if (!q.exec(QStringLiteral("SELECT relname, relkind::text FROM pg_class WHERE relnamespace = "
                               "current_schema()::regnamespace AND relkind IN "
                               "('r', 'p', 'v', 'm', 'f', 'S', 'i', 'I', 'c') ORDER BY relname")))
        return refuse(engine(q.lastError()));
    while (q.next())
        objects.push_back({q.value(0).toString(), q.value(1).toString().at(0)});

    if (objects.isEmpty()) {
        for (const QString& stmt : ServerSchemaStatements()) {
            if (!q.exec(stmt))
                return refuse(Refused(StoreOpenError::Io,
                                      QStringLiteral("Не удаётся создать таблицы в базе данных "
                                                     "%1: %2")
                                          .arg(where, Scrubbed(q.lastError().databaseText()))));
        }
        if (!db.commit())
            return engine(db.lastError());
        return ServerCheck{StoreOpenError::None, QString(), true};
    }

    const QList<ServerTableShape> shape = ServerSchemaShape();
    QSet<QString> tables, indexes;
    for (const ServerTableShape& t : shape) {
        tables.insert(t.table);
        for (const QString& i : t.indexes)
            indexes.insert(i);
    }
    const bool hasVersion = std::any_of(objects.begin(), objects.end(), [](const Object& o) {
        return o.name == kServerVersionTable && o.kind == QLatin1Char('r');
    });
    if (!hasVersion)
        return refuse(Refused(StoreOpenError::Foreign,
                              QStringLiteral("База данных %1 не является базой данных этой "
                                             "программы (в ней есть таблицы другой программы).")
                                  .arg(where)));
    if (!q.exec(QStringLiteral("SELECT \"Application\", \"Version\" FROM \"%1\"")
                    .arg(kServerVersionTable)))
        return refuse(engine(q.lastError()));
    std::optional<int> version;
    bool foreign = false;
    while (q.next()) {
        if (q.value(0).toString() == kServerApplication)
            version = q.value(1).toInt();
        else
            foreign = true;
    }
    if (foreign || !version)
        return refuse(Refused(
            StoreOpenError::Foreign,
            QStringLiteral("База данных %1 не является базой данных этой программы.").arg(where)));
    if (*version > kSchemaVersion)
        return refuse(Refused(StoreOpenError::Newer,
                              QStringLiteral("База данных %1 создана более новой версией программы "
                                             "(версия схемы %2, эта программа знает до %3).")
                                  .arg(where)
                                  .arg(*version)
                                  .arg(kSchemaVersion)));
    if (*version < 1)
        return refuse(
            Refused(StoreOpenError::Damaged,
                    QStringLiteral("База данных %1 повреждена: нет версии схемы.").arg(where)));
    // Migrations from older versions go here when kSchemaVersion grows.

    // Nothing of anyone else's beside the tables: a view, a trigger or an index this program
    // did not make would be used or run with every import.
    for (const Object& o : objects) {
        const bool known = (o.kind == QLatin1Char('r') && tables.contains(o.name)) ||
                           (o.kind == QLatin1Char('i') && indexes.contains(o.name));
        if (!known)
            return refuse(Refused(StoreOpenError::Foreign,
                                  QStringLiteral("База данных %1 изменена другой программой: "
                                                 "лишний объект схемы (%2 %3).")
                                      .arg(where, KindName(o.kind), o.name)));
    }
    for (const ServerTableShape& t : shape) {
        q.prepare(QStringLiteral(
            "SELECT a.attname, format_type(a.atttypid, a.atttypmod) || CASE WHEN a.attnotnull "
            "THEN ' NOT NULL' ELSE '' END FROM pg_attribute a JOIN pg_class c ON c.oid = "
            "a.attrelid WHERE c.relnamespace = current_schema()::regnamespace AND c.relname = ? "
            "AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"));
        q.addBindValue(t.table);
        if (!q.exec())
            return refuse(engine(q.lastError()));
        QStringList have, types;
        while (q.next()) {
            have << q.value(0).toString();
            types << q.value(1).toString();
        }
        if (have != t.columns)
            return refuse(Refused(StoreOpenError::Damaged,
                                  have.isEmpty()
                                      ? QStringLiteral("База данных %1 повреждена: нет таблицы %2.")
                                            .arg(where, t.table)
                                      : QStringLiteral("База данных %1 повреждена: поля таблицы "
                                                       "%2 не те.")
                                            .arg(where, t.table)));
        // A field of another type (or one that may be empty where it must not) is a table
        // changed by someone else, as a changed definition is in the file.
        if (types != t.types)
            return refuse(Refused(StoreOpenError::Foreign,
                                  QStringLiteral("База данных %1 изменена другой программой: "
                                                 "изменён объект схемы (таблица %2).")
                                      .arg(where, t.table)));
        q.prepare(QStringLiteral(
            "SELECT k.conname FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid WHERE "
            "c.relnamespace = current_schema()::regnamespace AND c.relname = ? ORDER BY 1"));
        q.addBindValue(t.table);
        if (!q.exec())
            return refuse(engine(q.lastError()));
        QSet<QString> rules;
        while (q.next())
            rules.insert(q.value(0).toString());
        if (rules != QSet<QString>(t.constraints.begin(), t.constraints.end()))
            return refuse(Refused(StoreOpenError::Foreign,
                                  QStringLiteral("База данных %1 изменена другой программой: "
                                                 "изменён объект схемы (таблица %2).")
                                      .arg(where, t.table)));
    }
    if (!q.exec(QStringLiteral(
            "SELECT t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid WHERE "
            "c.relnamespace = current_schema()::regnamespace AND NOT t.tgisinternal "
            "UNION ALL SELECT rulename FROM pg_rules WHERE schemaname = current_schema() "
            "ORDER BY 1")))
        return refuse(engine(q.lastError()));
    if (q.next())
        return refuse(Refused(StoreOpenError::Foreign,
                              QStringLiteral("База данных %1 изменена другой программой: лишний "
                                             "объект схемы (триггер %2).")
                                  .arg(where, q.value(0).toString())));
    q.finish();
    if (!db.commit())
        return engine(db.lastError());
    return ServerCheck{};
}

bool Rof2Store::Ready() {
    if (server_ && lost_) {
        // The server rolled back a transaction under way; it ends with its Commit(), which
        // tells the caller so. Any other operation opens the connection again first.
        if (inTransaction_)
            return false;
        return Reconnect();
    }
    return st_ != nullptr;
}

bool Rof2Store::Reconnect() {
    if (!OpenServerConnection()) {
        lost_ = true;
        errorText_ = QStringLiteral("Нет связи с сервером базы данных: %1").arg(errorText_);
        return false;
    }
    lost_ = false;
    errorText_.clear();
    return true;
}

QString Rof2Store::FailureText(const QSqlError& error) {
    if (!server_)
        return error.text();
    if (lost_)
        return errorText_;
    bool gone = IsConnectionLoss(error);
    if (!gone && error.nativeErrorCode().isEmpty()) {
        // No state of the server's own: the driver's, as when the connection is closed. A
        // statement that fails too says whether it is.
        QSqlQuery probe(Database());
        gone =
            !probe.exec(QStringLiteral("SELECT 1")) &&
            (probe.lastError().nativeErrorCode().isEmpty() || IsConnectionLoss(probe.lastError()));
    }
    if (!gone)
        return Scrubbed(error.text());
    lost_ = true;
    errorText_ =
        QStringLiteral("Связь с сервером базы данных %1 потеряна (%2). Изменения, не сохранённые "
                       "до обрыва, не записаны: несохранённые записи остаются в памяти РОФ-2, и "
                       "она не очищается. При следующей операции программа подключится к серверу "
                       "снова.")
            .arg(filePath_, Scrubbed(error.databaseText().simplified()));
    return errorText_;
}

QString Rof2Store::Scrubbed(QString text) const {
    // The driver's texts may quote what it was given; the password never leaves the store.
    if (!password_.isEmpty())
        text.replace(password_, QStringLiteral("********"));
    return text;
}

} // namespace rof2
