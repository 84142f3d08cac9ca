#include "database/rof2store.h"

#include "database/schema.h"
#include "database/storedtime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rof2 {
namespace {

// SQLite's primary result codes as QSQLITE reports them in nativeErrorCode().
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADb = 26;

int NativeCode(const QSqlError& e) {
    return e.nativeErrorCode().toInt();
}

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

QString Rof2Store::DefaultDataDir() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("rof2-service"));
}

Rof2Store::DataFolder Rof2Store::ResolveDataFolder(const QString& dataDirOption) {
    if (!dataDirOption.isEmpty())
        return {dataDirOption, FolderMode::MustExist};
    const QString env = qEnvironmentVariable("ROF2_DATA_DIR");
    if (!env.isEmpty())
        return {env, FolderMode::MustExist};
    return {DefaultDataDir(), FolderMode::PerUser};
}

QString Rof2Store::ResolveDataDir(const QString& dataDirOption) {
    return ResolveDataFolder(dataDirOption).path;
}

namespace {

QString SystemMessage(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// The per-user folder and every missing folder on its way are made for the user alone, as
// the XDG rules ask; a folder left by an earlier version open to others is closed to them.
bool MakePrivateFolder(const QString& folder, QString& problem) {
#ifdef Q_OS_UNIX
    QStringList missing;
    for (QString p = folder; !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).path();
        if (parent == p)
            break;
        p = parent;
    }
    for (const QString& m : missing) {
        if (::mkdir(QFile::encodeName(m).constData(), 0700) != 0 && errno != EEXIST) {
            problem = SystemMessage(errno);
            return false;
        }
    }
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
        problem = SystemMessage(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        problem = QStringLiteral("это не папка");
        return false;
    }
    if (st.st_uid == ::getuid() && (st.st_mode & 07777) != 0700 &&
        ::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
        problem = SystemMessage(errno);
        return false;
    }
    return true;
#else
    if (!QDir().mkpath(folder)) {
        problem = QStringLiteral("папка не создаётся");
        return false;
    }
    return true;
#endif
}

// A new database file, readable and writable by its owner only whatever the umask; never
// through a link, and never over a file that appeared meanwhile.
bool CreatePrivateFile(const QString& path, QString& problem) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        problem = SystemMessage(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
#else
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        problem = f.errorString();
        return false;
    }
    return true;
#endif
}

} // namespace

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

bool Rof2Store::Open(const QString& dataDir, FolderMode mode) {
    Close();
    openError_ = StoreOpenError::None;
    errorText_.clear();
    created_ = false;

    if (dataDir.isEmpty())
        return Fail(StoreOpenError::Folder, QStringLiteral("Папка данных не задана."));
    const QString folder = QDir::cleanPath(QDir(dataDir).absolutePath());
    QString problem;
    if (mode == FolderMode::PerUser) {
        if (!MakePrivateFolder(folder, problem))
            return Fail(
                StoreOpenError::Folder,
                QStringLiteral("Не удаётся создать папку данных %1: %2.").arg(folder, problem));
    } else if (!QFileInfo(folder).isDir()) {
        return Fail(StoreOpenError::Folder,
                    QFileInfo::exists(folder)
                        ? QStringLiteral("%1 не является папкой.").arg(folder)
                        : QStringLiteral("Папка данных %1 не найдена. Проверьте путь (--data-dir, "
                                         "ROF2_DATA_DIR) и подключён ли диск; новая база данных "
                                         "в другом месте не создаётся.")
                              .arg(folder));
    }
    filePath_ = QDir(folder).filePath(kFileName);

    // Look at the file before the engine does: anything that is not an SQLite
    // file is someone else's and stays untouched.
    const QFileInfo fi(filePath_);
    if (fi.isSymLink() && !fi.exists())
        return Fail(StoreOpenError::Foreign,
                    QStringLiteral("Файл %1 является ссылкой на несуществующий файл %2; база "
                                   "данных вне папки данных не создаётся.")
                        .arg(filePath_, fi.symLinkTarget()));
    if (fi.exists() && !fi.isFile())
        return Fail(StoreOpenError::Foreign,
                    QStringLiteral("%1 не является файлом базы данных.").arg(filePath_));
    if (!fi.exists()) {
        if (!CreatePrivateFile(filePath_, problem))
            return Fail(StoreOpenError::Io,
                        QStringLiteral("Не удаётся создать файл %1: %2.").arg(filePath_, problem));
    } else if (fi.size() == 0) {
        // An empty file holds nothing that could be lost, and it is what a first start
        // that ended before its tables were written leaves behind. Initialised only when
        // it is the user's own file in the folder itself, not one reached by a link.
#ifdef Q_OS_UNIX
        const bool own = !fi.isSymLink() && fi.ownerId() == ::getuid();
#else
        const bool own = !fi.isSymLink();
#endif
        if (!own)
            return Fail(
                StoreOpenError::Foreign,
                QStringLiteral("Файл %1 пуст и не принадлежит этому пользователю.").arg(filePath_));
        QFile::setPermissions(filePath_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else {
        QFile f(filePath_);
        if (!f.open(QIODevice::ReadOnly))
            return Fail(StoreOpenError::Io,
                        QStringLiteral("Файл %1 не читается: %2.").arg(filePath_, f.errorString()));
        if (f.read(16) != QByteArray("SQLite format 3\0", 16))
            return Fail(
                StoreOpenError::Foreign,
                QStringLiteral("Файл %1 не является базой данных этой программы.").arg(filePath_));
    }
    return OpenConnection();
}

namespace {

struct OpenOutcome {
    StoreOpenError error = StoreOpenError::None;
    QString text;
    bool created = false; // the tables were written into an empty file
};

OpenOutcome Refused(StoreOpenError e, const QString& text) {
    return OpenOutcome{e, text};
}

OpenOutcome EngineFailure(const QSqlError& e, const QString& path) {
    switch (NativeCode(e)) {
    case kSqliteBusy:
    case kSqliteLocked:
        return Refused(StoreOpenError::Busy,
                       QStringLiteral("Файл %1 занят другой программой.").arg(path));
    case kSqliteNotADb:
        return Refused(
            StoreOpenError::Foreign,
            QStringLiteral("Файл %1 не является базой данных этой программы.").arg(path));
    case kSqliteCorrupt:
        return Refused(StoreOpenError::Damaged, QStringLiteral("Файл %1 повреждён.").arg(path));
    case kSqliteReadOnly:
        return Refused(StoreOpenError::Folder,
                       QStringLiteral("Нет права записи в файл %1.").arg(path));
    default:
        return Refused(StoreOpenError::Io,
                       QStringLiteral("Файл %1 не открывается: %2.").arg(path, e.databaseText()));
    }
}

// Takes the lock, then accepts the file as ours, creates the tables in an empty
// one, or refuses it. Nothing is written to a file that is refused.
OpenOutcome LockAndCheck(QSqlDatabase& db, const QString& path) {
    QSqlQuery q(db);
    // Exclusive locking mode must come before WAL, so that the WAL index lives
    // in this process's memory and no other process can even read the file.
    // The exclusive transaction takes the lock now and keeps it until Close().
    if (!q.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")))
        return EngineFailure(q.lastError(), path);
    // Counted before the write transaction, which gives an empty file its first page in
    // memory. Reading also rolls back what a start cut short left in a journal.
    if (!q.exec(QStringLiteral("PRAGMA page_count")) || !q.next())
        return EngineFailure(q.lastError(), path);
    const int pages = q.value(0).toInt();
    q.finish();
    if (!q.exec(QStringLiteral("BEGIN EXCLUSIVE")))
        return EngineFailure(q.lastError(), path);
    auto refuse = [&](OpenOutcome o) {
        q.finish();
        q.exec(QStringLiteral("ROLLBACK"));
        return o;
    };
    auto queryInt = [&](const QString& sql, int& out) {
        if (!q.exec(sql) || !q.next())
            return false;
        out = q.value(0).toInt();
        return true;
    };
    int appId = 0, version = 0;
    if (!queryInt(QStringLiteral("PRAGMA application_id"), appId) ||
        !queryInt(QStringLiteral("PRAGMA user_version"), version))
        return refuse(EngineFailure(q.lastError(), path));
    q.finish();

    bool created = false;
    // Only a file without a single page is new. An SQLite file with pages but no tables
    // was made by another program (this one writes its tables in the transaction that
    // writes the first page), and is refused below like any other program's database.
    if (pages == 0) {
        created = true;
        for (const QString& stmt : SchemaStatements()) {
            if (!q.exec(stmt))
                return refuse(Refused(StoreOpenError::Io,
                                      QStringLiteral("Не удаётся создать таблицы в %1: %2.")
                                          .arg(path, q.lastError().databaseText())));
        }
        // Both values are constants of this program, not outside input.
        if (!q.exec(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId)) ||
            !q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion)))
            return refuse(EngineFailure(q.lastError(), path));
    } else if (appId != kApplicationId) {
        return refuse(Refused(
            StoreOpenError::Foreign,
            appId == 0 && version == 0
                ? QStringLiteral("Файл %1 не является базой данных этой программы (база данных "
                                 "другой программы или пустая).")
                      .arg(path)
                : QStringLiteral("Файл %1 не является базой данных этой программы.").arg(path)));
    } else if (version > kSchemaVersion) {
        return refuse(Refused(StoreOpenError::Newer,
                              QStringLiteral("Файл %1 создан более новой версией программы "
                                             "(версия схемы %2, эта программа знает до %3).")
                                  .arg(path)
                                  .arg(version)
                                  .arg(kSchemaVersion)));
    } else if (version < 1) {
        // Version 1 is the first; a file of ours without it was never finished.
        return refuse(Refused(StoreOpenError::Damaged,
                              QStringLiteral("Файл %1 повреждён: нет версии схемы.").arg(path)));
    }
    // Migrations from older versions go here when kSchemaVersion grows.

    QString problem;
    if (!VerifySchema(db, problem))
        return refuse(Refused(StoreOpenError::Damaged,
                              QStringLiteral("Файл %1 повреждён: %2.").arg(path, problem)));
    // Nothing runs in a file before this check: a trigger or view that this program did
    // not create would act on every import, so such a file is not taken as ours.
    if (!VerifySchemaObjects(db, problem))
        return refuse(
            Refused(StoreOpenError::Foreign,
                    QStringLiteral("Файл %1 изменён другой программой: %2.").arg(path, problem)));
    if (!q.exec(QStringLiteral("COMMIT")))
        return refuse(EngineFailure(q.lastError(), path));

    // A cheap check of every page, so a damaged file is refused at start-up and
    // not in the middle of an import.
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next())
        return EngineFailure(q.lastError(), path);
    const QString verdict = q.value(0).toString();
    q.finish();
    if (verdict != QLatin1String("ok"))
        return Refused(StoreOpenError::Damaged,
                       QStringLiteral("Файл %1 повреждён: %2.").arg(path, verdict));

    // WAL: a commit appends to the log and syncs it once; FULL makes that sync
    // part of every commit, so a committed import survives a power cut.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !q.next() ||
        q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return EngineFailure(q.lastError(), path);
    q.finish();
    if (!q.exec(QStringLiteral("PRAGMA synchronous = FULL")))
        return EngineFailure(q.lastError(), path);
    OpenOutcome opened;
    opened.created = created;
    return opened;
}

} // namespace

bool Rof2Store::OpenConnection() {
    OpenOutcome outcome;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
        db.setDatabaseName(filePath_);
        // Refuse at once when the file is held elsewhere instead of waiting for it.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (!db.open())
            outcome = EngineFailure(db.lastError(), filePath_);
        else
            outcome = LockAndCheck(db, filePath_);
    }
    if (outcome.error != StoreOpenError::None)
        return Fail(outcome.error, outcome.text);
    created_ = outcome.created;
    if (!PrepareStatements())
        return Fail(StoreOpenError::Io,
                    QStringLiteral("Файл %1 не открывается: %2.").arg(filePath_, errorText_));
    return true;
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
