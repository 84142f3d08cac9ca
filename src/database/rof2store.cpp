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

WriteResult ResultOf(const QSqlQuery& q) {
    WriteResult r;
    r.violation = ViolationFromError(q.lastError());
    r.error = r.violation ? r.violation->text : q.lastError().text();
    return r;
}

} // namespace

struct Rof2Store::Statements {
    explicit Statements(const QSqlDatabase& db)
        : insertRecord(db), hasRecord(db), findSuspension(db), insertSuspension(db),
          updateSuspension(db), deleteRecord(db) {}
    QSqlQuery insertRecord;
    QSqlQuery hasRecord;
    QSqlQuery findSuspension;
    QSqlQuery insertSuspension;
    QSqlQuery updateSuspension;
    QSqlQuery deleteRecord;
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
    return st_ != nullptr && QSqlDatabase::contains(connectionName_) && Database().isOpen();
}

QSqlDatabase Rof2Store::Database() const {
    return QSqlDatabase::database(connectionName_, false);
}

void Rof2Store::Close() {
    st_.reset();
    inTransaction_ = false;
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
    const QString cols = columns.join(QStringLiteral(", "));
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    struct {
        QSqlQuery& q;
        QString sql;
    } all[] = {
        // The key test and the insert in one statement: a row whose key is stored
        // is skipped, any other refusal (a broken rule) still fails.
        {st_->insertRecord,
         QStringLiteral("INSERT INTO ROF2 (%1) VALUES (%2) ON CONFLICT DO NOTHING")
             .arg(cols, marks.join(QStringLiteral(", ")))},
        {st_->hasRecord, QStringLiteral("SELECT 1 FROM ROF2 WHERE DateTime = ? AND RecN = ?")},
        {st_->findSuspension,
         QStringLiteral("SELECT %1 FROM Podvs WHERE Nomer = ?").arg(kSuspensionColumns)},
        {st_->insertSuspension,
         QStringLiteral("INSERT INTO Podvs (Nomer, SensCnt, Comment) VALUES (?, ?, ?)")},
        {st_->updateSuspension,
         QStringLiteral("UPDATE Podvs SET Nomer = ?, SensCnt = ?, Comment = ? WHERE Nomer = ?")},
        {st_->deleteRecord, QStringLiteral("DELETE FROM ROF2 WHERE DateTime = ? AND RecN = ?")},
    };
    for (auto& s : all) {
        if (!s.q.prepare(s.sql)) {
            errorText_ = s.q.lastError().text();
            st_.reset();
            return false;
        }
    }
    return true;
}

int Rof2Store::SchemaVersion() const {
    QSqlQuery q(Database());
    return q.exec(QStringLiteral("PRAGMA user_version")) && q.next() ? q.value(0).toInt() : -1;
}

bool Rof2Store::Begin() {
    if (!IsOpen() || inTransaction_)
        return false;
    inTransaction_ = Database().transaction();
    return inTransaction_;
}

bool Rof2Store::Commit() {
    if (!inTransaction_)
        return false;
    QSqlDatabase db = Database();
    if (!db.commit()) {
        errorText_ = db.lastError().text();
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
    Database().rollback();
    inTransaction_ = false;
}

Rof2Store::InsertResult Rof2Store::InsertRecord(const RecordBlock& r, WriteResult* error) {
    if (!st_) {
        if (error)
            error->error = QStringLiteral("База данных не открыта.");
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
    if (!q.exec()) {
        if (error)
            *error = ResultOf(q);
        return InsertResult::Failed;
    }
    const int affected = q.numRowsAffected();
    q.finish();
    return affected == 1 ? InsertResult::Inserted : InsertResult::Duplicate;
}

bool Rof2Store::HasRecord(const RecordKey& key) {
    if (!st_)
        return false;
    QSqlQuery& q = st_->hasRecord;
    q.bindValue(0, key.dateTime);
    q.bindValue(1, key.recN);
    const bool found = q.exec() && q.next();
    q.finish();
    return found;
}

qint64 Rof2Store::RecordCount() {
    QSqlQuery q(Database());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM ROF2")) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

std::vector<RecordKey> Rof2Store::OldestKeys(qint64 count) {
    std::vector<RecordKey> keys;
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT DateTime, RecN FROM ROF2 ORDER BY DateTime, RecN LIMIT ?"));
    q.bindValue(0, count);
    if (!q.exec())
        return keys;
    keys.reserve(static_cast<size_t>(std::max<qint64>(count, 0)));
    while (q.next())
        keys.push_back(RecordKey{q.value(0).toString(), q.value(1).toLongLong()});
    return keys;
}

qint64 Rof2Store::TrimRecords(qint64 maximum,
                              const std::function<void(qint64 remaining)>& beforeDelete) {
    if (!st_)
        return -1;
    const qint64 count = RecordCount();
    if (count < 0)
        return -1;
    if (count <= maximum)
        return 0;
    const bool ownTransaction = !inTransaction_;
    if (ownTransaction && !Begin())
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
            errorText_ = q.lastError().text();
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
    if (!IsOpen())
        return false;
    QSqlQuery q(Database());
    if (!q.exec(QStringLiteral("DELETE FROM ROF2"))) {
        errorText_ = q.lastError().text();
        return false;
    }
    return true;
}

std::optional<SuspensionRow> Rof2Store::FindSuspension(int nomer) {
    if (!st_)
        return std::nullopt;
    QSqlQuery& q = st_->findSuspension;
    q.bindValue(0, nomer);
    std::optional<SuspensionRow> row;
    if (q.exec() && q.next())
        row = SuspensionOf(q);
    q.finish();
    return row;
}

WriteResult Rof2Store::InsertSuspension(const SuspensionRow& row) {
    if (!st_)
        return WriteResult{false, std::nullopt, QStringLiteral("База данных не открыта.")};
    QSqlQuery& q = st_->insertSuspension;
    q.bindValue(0, NullableInt(row.nomer));
    q.bindValue(1, NullableInt(row.sensCnt));
    q.bindValue(2, row.comment.isNull() ? QVariant(QMetaType::fromType<QString>())
                                        : QVariant(row.comment));
    if (!q.exec())
        return ResultOf(q);
    q.finish();
    return WriteResult{true, std::nullopt, QString()};
}

WriteResult Rof2Store::UpdateSuspension(int nomer, const SuspensionRow& row) {
    if (!st_)
        return WriteResult{false, std::nullopt, QStringLiteral("База данных не открыта.")};
    QSqlQuery& q = st_->updateSuspension;
    q.bindValue(0, NullableInt(row.nomer));
    q.bindValue(1, NullableInt(row.sensCnt));
    q.bindValue(2, row.comment.isNull() ? QVariant(QMetaType::fromType<QString>())
                                        : QVariant(row.comment));
    q.bindValue(3, nomer);
    if (!q.exec())
        return ResultOf(q);
    const bool changed = q.numRowsAffected() == 1;
    q.finish();
    if (!changed)
        return WriteResult{false, std::nullopt,
                           QStringLiteral("Подвески с номером %1 нет.").arg(nomer)};
    return WriteResult{true, std::nullopt, QString()};
}

WriteResult Rof2Store::DeleteSuspension(int nomer) {
    QSqlQuery q(Database());
    q.prepare(QStringLiteral("DELETE FROM Podvs WHERE Nomer = ?"));
    q.bindValue(0, nomer);
    if (!q.exec())
        return ResultOf(q);
    return WriteResult{true, std::nullopt, QString()};
}

} // namespace rof2
