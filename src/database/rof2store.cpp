// The store's transactions and its writes; opening is in rof2store_open.cpp, the
// readers in rof2store_read.cpp.
#include "database/rof2store.h"

#include "database/schema.h"
#include "database/storedtime.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace rof2 {
namespace {

QVariant NullableDouble(const std::optional<double>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
}

QVariant NullableInt(const std::optional<int>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<int>());
}

// One lock of the database for everything that deletes records on the server (trimming,
// emptying), held to the end of the transaction; the number is this program's own.
constexpr qint64 kRecordsLockKey = 0x524F4632'01LL;
// Held by an import on the server from its first change of the registry to its commit: two
// imports that add or raise the same suspensions in another order would otherwise each wait
// for a row the other holds.
constexpr qint64 kRegistryLockKey = 0x524F4632'02LL;

QString QuotedColumns() {
    QStringList quoted;
    for (const QString& c : RecordColumns())
        quoted << QLatin1Char('"') + c + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

const QString kNotOpen = QStringLiteral("База данных не открыта.");

} // namespace

WriteResult Rof2Store::ResultOf(const QSqlQuery& q) {
    WriteResult r;
    r.violation = ViolationFromError(q.lastError());
    r.error = r.violation ? r.violation->text : FailureText(q.lastError());
    return r;
}

namespace {} // namespace

struct Rof2Store::Statements {
    explicit Statements(const QSqlDatabase& db)
        : insertRecord(db), hasRecord(db), findSuspension(db), insertSuspension(db),
          updateSuspension(db), deleteRecord(db), raiseSuspension(db) {}
    QSqlQuery insertRecord;
    QSqlQuery hasRecord;
    QSqlQuery findSuspension;
    QSqlQuery insertSuspension;
    QSqlQuery updateSuspension;
    QSqlQuery deleteRecord;
    QSqlQuery raiseSuspension;
};

Rof2Store::Rof2Store() {
    static std::atomic<int> counter{0};
    connectionName_ = QStringLiteral("rof2-store-%1").arg(++counter);
}

Rof2Store::~Rof2Store() {
    Close();
}

bool Rof2Store::Fail(StoreOpenError e, const QString& text) {
    openError_ = e;
    errorText_ = text;
    Close();
    return false;
}

bool Rof2Store::IsOpen() const {
    // A server store whose connection was lost still counts as open: the next operation
    // opens the connection again.
    if (server_)
        return st_ != nullptr || lost_;
    return st_ != nullptr && QSqlDatabase::contains(connectionName_) && Database().isOpen();
}

QSqlDatabase Rof2Store::Database() const {
    return QSqlDatabase::database(connectionName_, false);
}

void Rof2Store::Close() {
    inTransaction_ = false;
    server_ = false;
    lost_ = false;
    password_.clear();
    DropConnection();
}

void Rof2Store::DropConnection() {
    st_.reset();
    if (QSqlDatabase::contains(connectionName_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName_);
    }
}

bool Rof2Store::PrepareStatements() {
    st_ = std::make_unique<Statements>(Database());
    const QStringList columns = RecordColumns();
    const QString cols = QuotedColumns();
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    struct {
        QSqlQuery& q;
        QString sql;
    } all[] = {
        // The key test and the insert in one statement: a row whose key is stored
        // is skipped, any other refusal (a broken rule) still fails.
        // Two PCs storing the same record at once: the second waits for the first and then
        // skips it, so every record is stored once.
        {st_->insertRecord,
         QStringLiteral("INSERT INTO \"ROF2\" (%1) VALUES (%2) ON CONFLICT DO NOTHING")
             .arg(cols, marks.join(QStringLiteral(", ")))},
        {st_->hasRecord,
         QStringLiteral("SELECT 1 FROM \"ROF2\" WHERE \"DateTime\" = ? AND \"RecN\" = ?")},
        {st_->findSuspension,
         QStringLiteral("SELECT %1 FROM \"Podvs\" WHERE \"Nomer\" = ?").arg(kSuspensionColumns)},
        {st_->insertSuspension,
         QStringLiteral(
             "INSERT INTO \"Podvs\" (\"Nomer\", \"SensCnt\", \"Comment\") VALUES (?, ?, ?)")},
        {st_->updateSuspension,
         QStringLiteral("UPDATE \"Podvs\" SET \"Nomer\" = ?, \"SensCnt\" = ?, \"Comment\" = ? "
                        "WHERE \"Nomer\" = ?")},
        {st_->deleteRecord,
         QStringLiteral("DELETE FROM \"ROF2\" WHERE \"DateTime\" = ? AND \"RecN\" = ?")},
        // The rules of the table still apply to the new count (a raise above 24 is refused).
        {st_->raiseSuspension,
         QStringLiteral("INSERT INTO \"Podvs\" (\"Nomer\", \"SensCnt\", \"Comment\") "
                        "VALUES (?, ?, NULL) ON CONFLICT (\"Nomer\") DO UPDATE SET \"SensCnt\" "
                        "= excluded.\"SensCnt\" WHERE \"Podvs\".\"SensCnt\" < "
                        "excluded.\"SensCnt\"")},
    };
    for (auto& s : all) {
        if (!s.q.prepare(s.sql)) {
            errorText_ = Scrubbed(s.q.lastError().text());
            st_.reset();
            return false;
        }
    }
    return true;
}

int Rof2Store::SchemaVersion() const {
    QSqlQuery q(Database());
    if (server_) {
        q.prepare(QStringLiteral("SELECT \"Version\" FROM \"%1\" WHERE \"Application\" = ?")
                      .arg(kServerVersionTable));
        q.addBindValue(kServerApplication);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }
    return q.exec(QStringLiteral("PRAGMA user_version")) && q.next() ? q.value(0).toInt() : -1;
}

bool Rof2Store::Begin() {
    if (!Ready() || inTransaction_)
        return false;
    registryLocked_ = false;
    inTransaction_ = Database().transaction();
    if (!inTransaction_ && server_) {
        // A connection that broke while nothing was under way (the server restarted
        // meanwhile) is opened again at once: nothing was lost, so the import can go on.
        FailureText(Database().lastError());
        if (lost_ && Reconnect())
            inTransaction_ = Database().transaction();
    }
    if (!inTransaction_ && !lost_)
        errorText_ = Scrubbed(Database().lastError().text());
    return inTransaction_;
}

bool Rof2Store::Commit() {
    if (!inTransaction_)
        return false;
    if (lost_) {
        // The server rolled the transaction back when the connection broke; ErrorText()
        // already says so.
        inTransaction_ = false;
        return false;
    }
    QSqlDatabase db = Database();
    if (!db.commit()) {
        errorText_ = FailureText(db.lastError());
        if (!lost_)
            db.rollback();
        inTransaction_ = false;
        return false;
    }
    inTransaction_ = false;
    return true;
}

void Rof2Store::Rollback() {
    if (!inTransaction_)
        return;
    if (!lost_)
        Database().rollback();
    inTransaction_ = false;
}

bool Rof2Store::ExecGuarded(QSqlQuery& q) {
    // On the server a refused statement aborts the whole transaction, and an import's rows
    // would go with one refused suspension. Within a transaction each statement that a rule
    // may refuse runs under a savepoint of its own, so that only it fails, as with the file.
    const bool guarded = server_ && inTransaction_ &&
                         QSqlQuery(Database()).exec(QStringLiteral("SAVEPOINT rof2_statement"));
    const bool ok = q.exec();
    if (guarded)
        QSqlQuery(Database())
            .exec(ok ? QStringLiteral("RELEASE SAVEPOINT rof2_statement")
                     : QStringLiteral("ROLLBACK TO SAVEPOINT rof2_statement"));
    return ok;
}

bool Rof2Store::LockRecords() {
    // Only the server is shared; the file is this program's alone while it is open.
    if (!server_)
        return true;
    QSqlQuery q(Database());
    q.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
    q.addBindValue(kRecordsLockKey);
    if (!q.exec()) {
        errorText_ = FailureText(q.lastError());
        return false;
    }
    return true;
}

Rof2Store::InsertResult Rof2Store::InsertRecord(const RecordBlock& r, WriteResult* error) {
    if (!Ready()) {
        if (error)
            error->error = errorText_.isEmpty() ? kNotOpen : errorText_;
        return InsertResult::Failed;
    }
    QSqlQuery& q = st_->insertRecord;
    q.bindValue(0, ToStoredDateTime(DeviceDateTime{r.dateTime.year, r.dateTime.month,
                                                   r.dateTime.day, r.dateTime.hour,
                                                   r.dateTime.minute, r.dateTime.second, 0}));
    q.bindValue(1, static_cast<qint64>(r.recN));
    q.bindValue(2, r.podvN);
    q.bindValue(3, r.sensCnt);
    q.bindValue(4, NullableDouble(r.tDev));
    // Levels above the sensor count stay empty whatever the block held.
    for (int i = 0; i < kMaxLevels; ++i)
        q.bindValue(5 + i, NullableDouble(i < r.StoredLevels() ? r.t[static_cast<size_t>(i)]
                                                               : std::nullopt));
    if (!ExecGuarded(q)) {
        const WriteResult why = ResultOf(q);
        if (error)
            *error = why;
        return InsertResult::Failed;
    }
    const int affected = q.numRowsAffected();
    q.finish();
    return affected == 1 ? InsertResult::Inserted : InsertResult::Duplicate;
}

bool Rof2Store::HasRecord(const RecordKey& key) {
    if (!Ready())
        return false;
    QSqlQuery& q = st_->hasRecord;
    q.bindValue(0, key.dateTime);
    q.bindValue(1, key.recN);
    const bool ran = q.exec();
    const bool found = ran && q.next();
    if (!ran)
        errorText_ = FailureText(q.lastError());
    q.finish();
    return found;
}

qint64 Rof2Store::RecordCount() {
    if (!Ready())
        return -1;
    QSqlQuery q(Database());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM \"ROF2\"")) || !q.next()) {
        errorText_ = FailureText(q.lastError());
        return -1;
    }
    return q.value(0).toLongLong();
}

std::vector<RecordKey> Rof2Store::OldestKeys(qint64 count) {
    std::vector<RecordKey> keys;
    if (!Ready())
        return keys;
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT \"DateTime\", \"RecN\" FROM \"ROF2\" ORDER BY "
                             "\"DateTime\", \"RecN\" LIMIT ?"));
    q.bindValue(0, count);
    if (!q.exec()) {
        errorText_ = FailureText(q.lastError());
        return keys;
    }
    keys.reserve(static_cast<size_t>(std::max<qint64>(count, 0)));
    while (q.next())
        keys.push_back(RecordKey{q.value(0).toString(), q.value(1).toLongLong()});
    return keys;
}

qint64 Rof2Store::TrimRecords(qint64 maximum,
                              const std::function<void(qint64 remaining)>& beforeDelete) {
    if (!Ready())
        return -1;
    const bool ownTransaction = !inTransaction_;
    if (server_) {
        // Other PCs insert and trim meanwhile: the rows are counted under the lock, so two
        // trimmings one after the other leave exactly `maximum` rows, not fewer.
        if (ownTransaction && !Begin())
            return -1;
        if (!LockRecords()) {
            if (ownTransaction)
                Rollback();
            return -1;
        }
    }
    const qint64 count = RecordCount();
    if (count < 0 || count <= maximum) {
        if (server_ && ownTransaction) {
            if (count < 0)
                Rollback();
            else if (!Commit())
                return -1;
        }
        return count < 0 ? -1 : 0;
    }
    if (!server_ && ownTransaction && !Begin())
        return -1;
    const std::vector<RecordKey> keys = OldestKeys(count - maximum);
    bool ok = static_cast<qint64>(keys.size()) == count - maximum;
    QSqlQuery& q = st_->deleteRecord;
    for (size_t i = 0; ok && i < keys.size(); ++i) {
        if (beforeDelete)
            beforeDelete(static_cast<qint64>(keys.size() - i - 1));
        q.bindValue(0, keys[i].dateTime);
        q.bindValue(1, keys[i].recN);
        ok = q.exec() && q.numRowsAffected() == 1;
        if (!ok)
            errorText_ = FailureText(q.lastError());
    }
    if (!ok) {
        if (ownTransaction)
            Rollback();
        return -1;
    }
    if (ownTransaction && !Commit())
        return -1;
    return static_cast<qint64>(keys.size());
}

bool Rof2Store::EmptyRecords() {
    if (!Ready())
        return false;
    // On the server the emptying waits for a trimming under way and the other way round;
    // rows another PC commits afterwards stay.
    const bool ownTransaction = server_ && !inTransaction_;
    if (ownTransaction && !Begin())
        return false;
    if (!LockRecords()) {
        if (ownTransaction)
            Rollback();
        return false;
    }
    QSqlQuery q(Database());
    if (!q.exec(QStringLiteral("DELETE FROM \"ROF2\""))) {
        errorText_ = FailureText(q.lastError());
        if (ownTransaction)
            Rollback();
        return false;
    }
    return !ownTransaction || Commit();
}

std::optional<SuspensionRow> Rof2Store::FindSuspension(int nomer) {
    if (!Ready())
        return std::nullopt;
    QSqlQuery& q = st_->findSuspension;
    q.bindValue(0, nomer);
    std::optional<SuspensionRow> row;
    if (!q.exec())
        errorText_ = FailureText(q.lastError());
    else if (q.next())
        row = SuspensionOf(q);
    q.finish();
    return row;
}

WriteResult Rof2Store::InsertSuspension(const SuspensionRow& row) {
    if (!Ready())
        return WriteResult{false, std::nullopt, errorText_.isEmpty() ? kNotOpen : errorText_};
    QSqlQuery& q = st_->insertSuspension;
    q.bindValue(0, NullableInt(row.nomer));
    q.bindValue(1, NullableInt(row.sensCnt));
    q.bindValue(2, row.comment.isNull() ? QVariant(QMetaType::fromType<QString>())
                                        : QVariant(row.comment));
    if (!ExecGuarded(q))
        return ResultOf(q);
    q.finish();
    return WriteResult{true, std::nullopt, QString()};
}

WriteResult Rof2Store::UpdateSuspension(int nomer, const SuspensionRow& row) {
    if (!Ready())
        return WriteResult{false, std::nullopt, errorText_.isEmpty() ? kNotOpen : errorText_};
    QSqlQuery& q = st_->updateSuspension;
    q.bindValue(0, NullableInt(row.nomer));
    q.bindValue(1, NullableInt(row.sensCnt));
    q.bindValue(2, row.comment.isNull() ? QVariant(QMetaType::fromType<QString>())
                                        : QVariant(row.comment));
    q.bindValue(3, nomer);
    if (!ExecGuarded(q))
        return ResultOf(q);
    const bool changed = q.numRowsAffected() == 1;
    q.finish();
    if (!changed)
        return WriteResult{false, std::nullopt,
                           QStringLiteral("Подвески с номером %1 нет.").arg(nomer)};
    return WriteResult{true, std::nullopt, QString()};
}

WriteResult Rof2Store::DeleteSuspension(int nomer) {
    if (!Ready())
        return WriteResult{false, std::nullopt, errorText_.isEmpty() ? kNotOpen : errorText_};
    QSqlQuery q(Database());
    q.prepare(QStringLiteral("DELETE FROM \"Podvs\" WHERE \"Nomer\" = ?"));
    q.bindValue(0, nomer);
    if (!ExecGuarded(q))
        return ResultOf(q);
    return WriteResult{true, std::nullopt, QString()};
}

WriteResult Rof2Store::RaiseSuspension(int nomer, int sensCnt, bool* changed) {
    if (changed)
        *changed = false;
    if (!Ready())
        return WriteResult{false, std::nullopt, errorText_.isEmpty() ? kNotOpen : errorText_};
    if (server_ && inTransaction_ && !registryLocked_) {
        QSqlQuery lock(Database());
        lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
        lock.addBindValue(kRegistryLockKey);
        if (!lock.exec())
            return WriteResult{false, std::nullopt, FailureText(lock.lastError())};
        registryLocked_ = true;
    }
    QSqlQuery& q = st_->raiseSuspension;
    q.bindValue(0, nomer);
    q.bindValue(1, sensCnt);
    if (!ExecGuarded(q))
        return ResultOf(q);
    if (changed)
        *changed = q.numRowsAffected() == 1;
    q.finish();
    return WriteResult{true, std::nullopt, QString()};
}

} // namespace rof2
