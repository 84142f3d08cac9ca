#pragma once
// The measurement store: the tables ROF2 (records), Podvs (suspensions) and Sync (clock
// synchronisation per logger), in one SQLite file in the data folder (Open) or, where several
// PCs share one database, on a PostgreSQL server (OpenServer). One class for both: the SQL is
// shared where the two dialects agree, and the few places where they differ ask IsServer().
//
// The SQLite file is opened for this program alone (SQLite's exclusive locking mode: a
// second process, or a second store in this one, is refused until this one
// closes; the lock goes with the process, so a crash leaves nothing stale).
// Commits are durable (WAL with synchronous=FULL): once Commit() returns, the
// rows survive a power cut, which is what allows the logger's memory to be
// cleared after an import.
//
// On the server several programs work at once, so nothing is exclusive there: a record is
// stored once whoever inserts it first, a suspension's sensor count is raised in one statement,
// and trimming and emptying the records table take one lock of the database in turn. When the
// connection to the server is lost, the operation under way fails with a text that says so, and
// the next operation opens the connection again.
#include "database/recordrow.h"
#include "database/serveraddress.h"
#include "database/storeviolation.h"
#include "device/recordblock.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlError;
class QSqlQuery;

namespace rof2 {

// Why Open() failed; start-up turns any of them into "База данных недоступна!".
enum class StoreOpenError {
    None,
    Folder,  // the data folder is missing, cannot be created or is not writable
    Busy,    // another program (or another store of this one) has the file open
    Address, // the server's address is not one this program accepts
    Foreign, // not a database of this program
    Damaged, // this program's file, but unreadable or incomplete
    Newer,   // written by a newer program (higher schema version)
    Io,      // any other failure of the file or the engine
};

// One registry row as the editor and the import write it; a missing value is
// kept as such so that the table reports it.
struct SuspensionRow {
    std::optional<int> nomer;
    std::optional<int> sensCnt;
    QString comment; // null string: no description
};

struct WriteResult {
    bool ok = false;
    std::optional<StoreViolation> violation; // set when a rule of the table refused the row
    QString error;                           // the store's text for any failure
    explicit operator bool() const { return ok; }
};

struct RecordKey {
    QString dateTime; // stored form, see storedtime.h
    qint64 recN = 0;
};

struct ServerCheck;

class Rof2Store {
public:
    static inline const QString kFileName = QStringLiteral("rof2.sqlite");

    // The data folder: the --data-dir value when given, else ROF2_DATA_DIR, else the
    // installation's machine-wide folder (install.ini's DataDir, `machineDataDir`), else the
    // per-user data folder (XDG data location).
    static QString ResolveDataDir(const QString& dataDirOption,
                                  const QString& machineDataDir = QString());
    static QString DefaultDataDir();

    // How Open() treats the data folder.
    enum class FolderMode {
        // A folder the user named: when it is missing (a typo, a share not mounted) it is
        // refused, so that records never go into a stray database nobody will look at.
        MustExist,
        // The per-user folder: made when missing and kept the user's alone (mode 0700).
        PerUser,
        // The machine-wide folder of the installation: it must exist (start-up makes it and
        // opens it to the users' group), and the files made in it are left to its access
        // lists, so that every user of the computer can read and write them.
        Shared,
    };
    struct DataFolder {
        QString path;
        FolderMode mode = FolderMode::MustExist;
    };
    // ResolveDataDir() with the mode the folder is opened in.
    static DataFolder ResolveDataFolder(const QString& dataDirOption,
                                        const QString& machineDataDir = QString());

    Rof2Store();
    ~Rof2Store();
    Rof2Store(const Rof2Store&) = delete;
    Rof2Store& operator=(const Rof2Store&) = delete;

    // Opens the database in `dataDir`, creating the tables when the file is missing or
    // empty (files it creates are its owner's alone, mode 0600; in a Shared folder the
    // group's too, as the folder's access lists give it). Never overwrites an
    // existing file it does not accept, and never follows a link to a missing file.
    bool Open(const QString& dataDir, FolderMode mode = FolderMode::MustExist);
    // Opens the database on a PostgreSQL server: `url` is install.ini's Database value
    // (see serveraddress.h), `password` the installation's table password (never shown or
    // logged). Creates the tables in an empty database; refuses another program's database,
    // one from a newer version or one whose tables were changed, as Open() does.
    bool OpenServer(const QString& url, const QString& password);
    // True while the store works on a server rather than on a file. Views that hold the
    // tables read them again after a change there instead of following it: other PCs write too.
    bool IsServer() const { return server_; }
    // The data folder's part of Open(): the per-user folder is made, any other must exist.
    // False with OpenError() Folder and ErrorText(). A server store calls it for the folder of
    // the settings file.
    bool PrepareDataFolder(const QString& dataDir, FolderMode mode);
    // True when the last Open() made a new, empty database.
    bool Created() const { return created_; }
    void Close();
    bool IsOpen() const;
    StoreOpenError OpenError() const { return openError_; }
    QString ErrorText() const { return errorText_; }
    // The file, or the server's address (without a password) for a server store.
    QString FilePath() const { return filePath_; }
    int SchemaVersion() const;

    // The connection, for the store's own tables (SyncTable) and for tests that
    // break the file on purpose. Code above the store reads through the readers
    // below and never runs SQL of its own.
    QSqlDatabase Database() const;

    // --- Transactions (not nested) ---
    bool Begin();
    bool Commit();
    void Rollback();
    bool InTransaction() const { return inTransaction_; }

    // --- Records ---
    enum class InsertResult { Inserted, Duplicate, Failed };
    // Stores one decoded record unless its key (DateTime, RecN) is already there;
    // the stored row is then left as it is. `error` gets the reason of a failure.
    InsertResult InsertRecord(const RecordBlock& r, WriteResult* error = nullptr);
    bool HasRecord(const RecordKey& key);
    qint64 RecordCount(); // -1 on failure
    // The first `count` keys in the table's order (oldest first).
    std::vector<RecordKey> OldestKeys(qint64 count);
    // Deletes the oldest rows, one by one, until `maximum` are left, in one
    // transaction of its own (or within the caller's). `beforeDelete` is called
    // before every deletion with the number of deletions still to come after it.
    // Returns the number of rows deleted, or -1 when the store failed (nothing deleted).
    qint64 TrimRecords(qint64 maximum,
                       const std::function<void(qint64 remaining)>& beforeDelete = {});
    // Empties the records table; Podvs and Sync are not touched. Within a transaction of
    // its own (or the caller's).
    bool EmptyRecords();
    // Every record in the table's order (DateTime, RecN). False with ErrorText() when the
    // table could not be read; `out` is then empty.
    bool ReadRecords(std::vector<RecordRow>& out);
    // The same, packed as the records view holds them (on SQLite through its own handle).
    bool ReadRecords(PackedRecords& out);
    // The distinct days of the records, ascending; false with ErrorText() on failure.
    bool ReadRecordDates(std::vector<QDate>& out);

    // --- Suspensions (Podvs) ---
    std::optional<SuspensionRow> FindSuspension(int nomer);
    // Every suspension in Nomer order. False with ErrorText() when the table could not
    // be read (which an empty table is not); `out` is then empty.
    bool ReadSuspensions(std::vector<SuspensionRow>& out);
    std::vector<SuspensionRow> Suspensions(); // the same, empty on failure
    WriteResult InsertSuspension(const SuspensionRow& row);
    // Changes the row whose key is `nomer` (the new row may carry another Nomer).
    WriteResult UpdateSuspension(int nomer, const SuspensionRow& row);
    WriteResult DeleteSuspension(int nomer);
    // Registers suspension `nomer` with `sensCnt` sensors, or raises its count to `sensCnt`
    // when it is lower; a higher count stays. One statement, so that two imports raising the
    // same suspension at once both count. `changed` says whether a row was added or raised.
    WriteResult RaiseSuspension(int nomer, int sensCnt, bool* changed = nullptr);

    // For the store's own tables (SyncTable): makes the connection ready for the next
    // statement (a lost server connection is opened again when no transaction was under way)
    // and, after a failed statement, the store's text for it (a lost connection is noted).
    bool Ready();
    QString FailureText(const QSqlError& error);

private:
    struct Statements;
    bool Fail(StoreOpenError e, const QString& text);
    bool OpenConnection();
    bool OpenServerConnection();
    void DropConnection();
    ServerCheck CheckServerSchema(QSqlDatabase& db);
    bool Reconnect();
    bool PrepareStatements();
    bool LockRecords();
    bool ExecGuarded(QSqlQuery& q);
    QString Scrubbed(QString text) const;
    static SuspensionRow SuspensionOf(const QSqlQuery& q);
    WriteResult ResultOf(const QSqlQuery& q);

    QString connectionName_;
    QString filePath_;
    StoreOpenError openError_ = StoreOpenError::None;
    QString errorText_;
    bool inTransaction_ = false;
    bool created_ = false;
    bool server_ = false;
    bool lost_ = false; // the server connection broke; opened again before the next operation
    bool registryLocked_ = false; // this transaction holds the server's registry lock
    ServerAddress address_;
    QString password_;
    std::unique_ptr<Statements> st_;
};

} // namespace rof2
