#include "app/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <optional>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rof2 {

namespace {

// The instance lock name the program has always used.
constexpr const char* kLockName = "QtdBzj4Bqc";

const QByteArray kRequest = QByteArrayLiteral("activate");
const QByteArray kReply = QByteArrayLiteral("ok");
// A folder name percent-encoded; longer lines are not ours.
constexpr qint64 kMaxLine = 64 * 1024;

constexpr int kConnectTimeoutMs = 1000;
constexpr int kReplyTimeoutMs = 2000;

QString userId() {
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

// "word" or "word <folder>" with the folder percent-encoded, and the line end.
QByteArray Line(const QByteArray& word, const QString& folder) {
    if (folder.isEmpty())
        return word + '\n';
    return word + ' ' + folder.toUtf8().toPercentEncoding() + '\n';
}

// The folder of a line that starts with `word`; nullopt when it is another line.
std::optional<QString> ParseLine(QByteArray line, const QByteArray& word) {
    if (line.endsWith('\n'))
        line.chop(1);
    if (line == word)
        return QString();
    if (!line.startsWith(word + ' '))
        return std::nullopt;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(word.size() + 1)));
}

// The account that made a lock file: the one whose program holds it.
QString LockOwner(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    if (const passwd* pw = ::getpwuid(st.st_uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(st.st_uid);
#else
    Q_UNUSED(path);
    return QString();
#endif
}

QString Absolute(const QString& dir) {
    return dir.isEmpty() ? QString() : QDir::cleanPath(QDir(dir).absolutePath());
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
    if (sharedLock_) {
        sharedLock_->unlock();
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

void SingleInstance::setDataDir(const QString& dir) {
    // Absolute here: the other process has another working folder.
    dataDir_ = Absolute(dir);
}

void SingleInstance::setSharedDataDir(const QString& dir) {
    sharedDataDir_ = Absolute(dir);
}

QString SingleInstance::sharedLockPath() const {
    return sharedDataDir_.isEmpty()
               ? QString()
               : QDir(sharedDataDir_).filePath(QStringLiteral("rof2-service.lock"));
}

void SingleInstance::holdSharedDataDir() {
    if (sharedDataDir_.isEmpty() || sharedLock_ || !lock_)
        return;
    auto lock = std::make_unique<QLockFile>(sharedLockPath());
    lock->setStaleLockTime(0);
    // A program that took it meanwhile would have been refused the database by now; a
    // failure here only leaves the next start to that lock.
    if (lock->tryLock(0))
        sharedLock_ = std::move(lock);
}

bool SingleInstance::sameFolder(const QString& a, const QString& b) {
    const auto resolved = [](const QString& dir) {
        const QString canonical = QFileInfo(dir).canonicalFilePath();
        return canonical.isEmpty() ? Absolute(dir) : canonical;
    };
    return resolved(a) == resolved(b);
}

bool SingleInstance::runsAnotherDataDir() const {
    return !runningDataDir_.isEmpty() && !dataDir_.isEmpty() &&
           !sameFolder(runningDataDir_, dataDir_);
}

QString SingleInstance::anotherDataDirMessage(const QString& running, const QString& requested) {
    return QStringLiteral("Программа уже запущена и работает с папкой данных %1.\r"
                          "Папка %2 не открыта: чтобы работать с ней, закройте запущенную "
                          "программу и запустите её снова.")
        .arg(QDir::toNativeSeparators(running), QDir::toNativeSeparators(requested));
}

QString SingleInstance::sharedFolderBusyMessage(const QString& user, const QString& folder) {
    return QStringLiteral("Программа уже запущена пользователем %1 и работает с общей папкой "
                          "данных %2.\rС общей базой данных компьютера работает только одна "
                          "программа: воспользуйтесь запущенной или попросите пользователя %1 "
                          "закрыть её.")
        .arg(user.isEmpty() ? QStringLiteral("(неизвестно)") : user,
             QDir::toNativeSeparators(folder));
}

SingleInstance::Result SingleInstance::start() {
    errorString_.clear();
    acknowledged_ = false;
    runningDataDir_.clear();
    sharedFolderUser_.clear();
    lock_ = std::make_unique<QLockFile>(lockPath());
    // Never judge a lock stale by its age: the first instance may run for weeks. A lock whose
    // process is gone (a crash) is still taken over by tryLock().
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        if (!sharedDataDir_.isEmpty()) {
            sharedLock_ = std::make_unique<QLockFile>(sharedLockPath());
            sharedLock_->setStaleLockTime(0);
            if (!sharedLock_->tryLock(0)) {
                const bool held = sharedLock_->error() == QLockFile::LockFailedError;
                sharedLock_.reset();
                if (held) {
                    // This user runs no window (their own lock was free): another account's
                    // program has the folder.
                    sharedFolderUser_ = LockOwner(sharedLockPath());
                    lock_->unlock();
                    lock_.reset();
                    return Result::SharedFolderBusy;
                }
            }
        }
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
                if (socket->bytesAvailable() > kMaxLine) {
                    socket->abort(); // not one of ours
                }
                return;
            }
            if (ParseLine(socket->readLine(kMaxLine + 1), kRequest)) {
                // Brought forward whatever folder the later start wanted: that is
                // the window the user is looking for; the later start says the rest.
                emit activationRequested();
                socket->write(Line(kReply, dataDir_));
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
    socket.write(Line(kRequest, dataDir_));
    if (!socket.waitForBytesWritten(kConnectTimeoutMs)) {
        return false;
    }
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > kMaxLine || !socket.waitForReadyRead(kReplyTimeoutMs)) {
            return false;
        }
    }
    const std::optional<QString> folder = ParseLine(socket.readLine(kMaxLine + 1), kReply);
    if (!folder)
        return false;
    runningDataDir_ = *folder;
    return true;
}

} // namespace rof2
