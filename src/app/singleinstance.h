#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace rof2 {

// One running program per user, and one per computer on the machine-wide data folder. The
// first instance holds a lock file and listens on a local
// socket beside it; a later start finds the lock taken, asks the running instance over the
// socket to bring its window forward and reports AlreadyRunning, so that main() can end at
// once without touching the settings, the database or the device. A lock left behind by a
// crashed instance is taken over.
//
// The request and the reply each carry the sender's data folder, so that a start with
// another folder can say that the running window does not use it:
//   later start:  "activate <folder>\n"     running instance:  "ok <folder>\n"
// (folder percent-encoded; a bare "activate" and "ok" are understood too).
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Result {
        FirstInstance,  // this process holds the lock for as long as this object lives
        AlreadyRunning, // another instance holds it and has been asked to come forward
        LockFailed,     // the lock file could not be made at all (errorString() says why)
        // The machine-wide data folder is in use by a program that another user (or another
        // session) started: that window cannot be brought forward from here.
        SharedFolderBusy,
    };

    // The lock and socket names derive from the program's instance lock name and the user id;
    // they live in the user's runtime folder.
    explicit SingleInstance(QObject* parent = nullptr);
    // For tests: other names, another folder.
    SingleInstance(QString key, QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultKey();
    static QString defaultFolder();

    QString lockPath() const;
    QString socketPath() const;

    // The data folder this start uses, told to later starts (first instance) or
    // to the running instance (a later start). Set before start().
    void setDataDir(const QString& dir);
    const QString& dataDir() const { return dataDir_; }

    // The installation's machine-wide data folder, when that is the one this start uses: one
    // window per computer works with it, whoever started it. Its lock lies in the folder
    // itself, where every user's start looks. A folder that is missing or closed to this user
    // is no business of this class: the start-up's folder check says what is wrong.
    void setSharedDataDir(const QString& dir);
    QString sharedLockPath() const;
    // Takes the shared folder's lock when start() could not (the folder was missing, and the
    // start-up has made it since). Nothing when it is held or no folder was set.
    void holdSharedDataDir();

    Result start();
    const QString& errorString() const { return errorString_; }
    // After AlreadyRunning: whether the running instance confirmed the request.
    bool acknowledged() const { return acknowledged_; }
    // After AlreadyRunning: the data folder of the running instance (empty when
    // it did not say), and whether it is another folder than this start's.
    const QString& runningDataDir() const { return runningDataDir_; }
    bool runsAnotherDataDir() const;
    // After SharedFolderBusy: the account that runs the program on the shared folder.
    const QString& sharedFolderUser() const { return sharedFolderUser_; }

    // Whether two folder names lead to the same folder (links and relative
    // names resolved as far as the folders exist).
    static bool sameFolder(const QString& a, const QString& b);
    // What a later start tells the user when the running window uses another
    // data folder than the one it was started with.
    static QString anotherDataDirMessage(const QString& running, const QString& requested);
    // What a start tells the user when another account's program has the shared folder.
    static QString sharedFolderBusyMessage(const QString& user, const QString& folder);

signals:
    // A later start asked this (first) instance to bring its window forward.
    void activationRequested();

private:
    void listen();
    void serveConnection();
    bool requestActivation();

    QString key_;
    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLockFile> sharedLock_;
    QString sharedDataDir_;
    QString sharedFolderUser_;
    QLocalServer* server_ = nullptr;
    QString errorString_;
    QString dataDir_;
    QString runningDataDir_;
    bool acknowledged_ = false;
};

} // namespace rof2
