#include "app/singleinstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace rof2 {

namespace {

// The instance lock name the program has always used.
constexpr const char* kLockName = "QtdBzj4Bqc";

const QByteArray kRequest = QByteArrayLiteral("activate\n");
const QByteArray kReply = QByteArrayLiteral("ok\n");

constexpr int kConnectTimeoutMs = 1000;
constexpr int kReplyTimeoutMs = 2000;

QString userId() {
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : SingleInstance(defaultKey(), defaultFolder(), parent) {}

SingleInstance::SingleInstance(QString key, QString folder, QObject* parent)
    : QObject(parent), key_(std::move(key)), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (server_) {
        server_->close();
    }
    if (lock_) {
        lock_->unlock();
    }
}

QString SingleInstance::defaultKey() {
    return QStringLiteral("%1-%2").arg(QLatin1StringView(kLockName), userId());
}

QString SingleInstance::defaultFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

QString SingleInstance::lockPath() const {
    return QDir(folder_).filePath(key_ + ".lock");
}

QString SingleInstance::socketPath() const {
    return QDir(folder_).filePath(key_ + ".socket");
}

SingleInstance::Result SingleInstance::start() {
    errorString_.clear();
    acknowledged_ = false;
    lock_ = std::make_unique<QLockFile>(lockPath());
    // Never judge a lock stale by its age: the first instance may run for weeks. A lock whose
    // process is gone (a crash) is still taken over by tryLock().
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        listen();
        return Result::FirstInstance;
    }
    const QLockFile::LockError error = lock_->error();
    lock_.reset();
    if (error != QLockFile::LockFailedError) {
        errorString_ = QStringLiteral("не удаётся создать блокировку экземпляра %1")
                           .arg(QDir::toNativeSeparators(lockPath()));
        return Result::LockFailed;
    }
    acknowledged_ = requestActivation();
    return Result::AlreadyRunning;
}

void SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left here belongs to a crashed instance.
    QLocalServer::removeServer(socketPath());
    if (!server_->listen(socketPath())) {
        // Not fatal: this instance runs, only a later start cannot bring it forward.
        errorString_ = QStringLiteral("не удаётся открыть %1 для вызова окна: %2")
                           .arg(QDir::toNativeSeparators(socketPath()), server_->errorString());
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::serveConnection);
}

void SingleInstance::serveConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kRequest.size()) {
                    socket->abort(); // not one of ours
                }
                return;
            }
            if (socket->readLine(kRequest.size() + 1) == kRequest) {
                emit activationRequested();
                socket->write(kReply);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::requestActivation() {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        // The running instance may still be starting; the request is simply lost.
        return false;
    }
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(kConnectTimeoutMs)) {
        return false;
    }
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kReplyTimeoutMs)) {
            return false;
        }
    }
    return socket.readLine() == kReply;
}

} // namespace rof2
