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

    Result start();
    const QString& errorString() const { return errorString_; }
    // After AlreadyRunning: whether the running instance confirmed the request.
    bool acknowledged() const { return acknowledged_; }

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
    bool acknowledged_ = false;
};

} // namespace rof2
