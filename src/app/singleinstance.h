#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace rof2 {

// One running program per user. The first instance holds a lock file and listens on a local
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

    Result start();
    const QString& errorString() const { return errorString_; }
    // After AlreadyRunning: whether the running instance confirmed the request.
    bool acknowledged() const { return acknowledged_; }
    // After AlreadyRunning: the data folder of the running instance (empty when
    // it did not say), and whether it is another folder than this start's.
    const QString& runningDataDir() const { return runningDataDir_; }
    bool runsAnotherDataDir() const;

    // Whether two folder names lead to the same folder (links and relative
    // names resolved as far as the folders exist).
    static bool sameFolder(const QString& a, const QString& b);
    // What a later start tells the user when the running window uses another
    // data folder than the one it was started with.
    static QString anotherDataDirMessage(const QString& running, const QString& requested);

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
    QLocalServer* server_ = nullptr;
    QString errorString_;
    QString dataDir_;
    QString runningDataDir_;
    bool acknowledged_ = false;
};

} // namespace rof2
