// Opening the store: where the data folder is, how its files are made, and the
// checks that take a file as this program's database or refuse it.
#include "database/rof2store.h"

#include "database/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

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

} // namespace

QString Rof2Store::DefaultDataDir() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("rof2-service"));
}

Rof2Store::DataFolder Rof2Store::ResolveDataFolder(const QString& dataDirOption,
                                                   const QString& machineDataDir) {
    if (!dataDirOption.isEmpty())
        return {dataDirOption, FolderMode::MustExist};
    const QString env = qEnvironmentVariable("ROF2_DATA_DIR");
    if (!env.isEmpty())
        return {env, FolderMode::MustExist};
    if (!machineDataDir.isEmpty())
        return {machineDataDir, FolderMode::Shared};
    return {DefaultDataDir(), FolderMode::PerUser};
}

QString Rof2Store::ResolveDataDir(const QString& dataDirOption, const QString& machineDataDir) {
    return ResolveDataFolder(dataDirOption, machineDataDir).path;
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
// through a link, and never over a file that appeared meanwhile. In the machine-wide folder
// the group bits are asked for too and the umask is not overridden: the folder's default
// access list then gives the file to the users' group (SQLite gives its journal the same
// rights), where a mode of 0600 would mask the group's entry out.
bool CreateDatabaseFile(const QString& path, bool shared, QString& problem) {
#ifdef Q_OS_UNIX
    const mode_t mode = shared ? 0660 : 0600;
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 || (!shared && ::fchmod(fd, mode) != 0)) {
        problem = SystemMessage(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
#else
    Q_UNUSED(shared);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        problem = f.errorString();
        return false;
    }
    return true;
#endif
}

} // namespace

bool Rof2Store::PrepareDataFolder(const QString& dataDir, FolderMode mode) {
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
    return true;
}

bool Rof2Store::Open(const QString& dataDir, FolderMode mode) {
    if (!PrepareDataFolder(dataDir, mode))
        return false;
    const QString folder = QDir::cleanPath(QDir(dataDir).absolutePath());
    QString problem;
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
        if (!CreateDatabaseFile(filePath_, mode == FolderMode::Shared, problem))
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
        QFile::setPermissions(filePath_, mode == FolderMode::Shared
                                             ? QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                             : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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

} // namespace rof2
