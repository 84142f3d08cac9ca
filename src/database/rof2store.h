#pragma once
// The measurement store: one SQLite file in the data folder with the tables
// ROF2 (records), Podvs (suspensions) and Sync (clock synchronisation per logger).
//
// The file is opened for this program alone (SQLite's exclusive locking mode: a
// second process, or a second store in this one, is refused until this one
// closes; the lock goes with the process, so a crash leaves nothing stale).
// Commits are durable (WAL with synchronous=FULL): once Commit() returns, the
// rows survive a power cut, which is what allows the logger's memory to be
// cleared after an import.
#include "database/recordrow.h"
#include "database/storeviolation.h"
#include "device/recordblock.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlQuery;

namespace rof2 {

// Why Open() failed; start-up turns any of them into "База данных недоступна!".
enum class StoreOpenError {
    None,
    Folder,  // the data folder is missing, cannot be created or is not writable
    Busy,    // another program (or another store of this one) has the file open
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
    // True when the last Open() made a new, empty database.
    bool Created() const { return created_; }
    void Close();
    bool IsOpen() const;
    // A database server shared by several computers; false for the SQLite file. Views
    // that hold the tables read them again after a change instead of following it.
    bool IsServer() const { return false; }
    StoreOpenError OpenError() const { return openError_; }
    QString ErrorText() const { return errorText_; }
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
    // Empties the records table; Podvs and Sync are not touched.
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

private:
    struct Statements;
    bool Fail(StoreOpenError e, const QString& text);
    bool OpenConnection();
    bool PrepareStatements();
    static SuspensionRow SuspensionOf(const QSqlQuery& q);

    QString connectionName_;
    QString filePath_;
    StoreOpenError openError_ = StoreOpenError::None;
    QString errorText_;
    bool inTransaction_ = false;
    bool created_ = false;
    std::unique_ptr<Statements> st_;
};

} // namespace rof2
