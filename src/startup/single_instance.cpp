#include "startup/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "os/user_account.h"

namespace ferrodot {

namespace {

constexpr int kConnectTimeoutMs = 1000;
const char kShowRequest[] = "show\n";
// Sent after kShowRequest; an instance that knows them not reads past them.
const char kAutoTaskRequest[] = "autoTask\n";
const char kAutoTaskExitRequest[] = "autoTask exit\n";
// The longest line a request has; anything longer is no request.
constexpr qint64 kMaxRequestLine = 64;
// Requests kept while start-up runs; more of them would only say the same again.
constexpr std::size_t kMaxPendingRequests = 8;
// Room in a local socket's address, with a margin for the terminating NUL.
constexpr qsizetype kMaxSocketPath = 100;

// The socket beside the lock; a folder too deep for a socket address gets one in /tmp named
// after the folder and the user (fixed, so no environment variable can move it).
QString SocketPath(const QString& folder, const QString& name) {
    QString path = QDir(folder).filePath(name);
    if (path.toLocal8Bit().size() <= kMaxSocketPath) return path;
    const QByteArray key =
        QCryptographicHash::hash(QDir(folder).absolutePath().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    return QStringLiteral("/tmp/%1-%2-%3")
        .arg(name)
        .arg(QString::fromStdString(CurrentUserId()))
        .arg(QLatin1String(key));
}

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& folder, const QString& name,
                                         QObject* parent)
    : QObject(parent),
      socketPath_(SocketPath(folder, name)),
      lock_(QDir(folder).filePath(name + QStringLiteral(".lock"))) {
    lock_.setStaleLockTime(0);  // stale only when its process is gone, never by age
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

void SingleInstanceGuard::SetReady() {
    ready_ = true;
    if (pending_.empty()) return;
    // Through the event loop, so the window the caller is about to show is up first.
    QMetaObject::invokeMethod(
        this,
        [this, requests = std::exchange(pending_, {})] {
            for (const QByteArray& line : requests) Pass(line);
        },
        Qt::QueuedConnection);
}

void SingleInstanceGuard::OnRequest(const QByteArray& line) {
    if (line != kShowRequest && line != kAutoTaskRequest && line != kAutoTaskExitRequest) return;
    if (ready_) {
        Pass(line);
    } else if (pending_.size() < kMaxPendingRequests &&
               (line != kShowRequest ||
                std::find(pending_.begin(), pending_.end(), line) == pending_.end())) {
        pending_.push_back(line);
    }
}

void SingleInstanceGuard::Pass(const QByteArray& line) {
    if (line == kShowRequest)
        emit activationRequested();
    else
        emit autoTaskRunRequested(line == kAutoTaskExitRequest);
}

bool SingleInstanceGuard::Acquire(const std::vector<std::string>& arguments) {
    QDir().mkpath(QFileInfo(lock_.fileName()).absolutePath());
    if (!lock_.tryLock(0)) {
        NotifyRunningInstance(arguments);
        return false;
    }
    // We hold the lock, so a socket left behind belongs to a crashed instance.
    QLocalServer::removeServer(socketPath_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) return true;  // still the only instance, just not raisable
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            auto readRequests = [this, peer] {
                while (peer->canReadLine()) OnRequest(peer->readLine(kMaxRequestLine));
            };
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, readRequests);
            readRequests();
        }
    });
    return true;
}

void SingleInstanceGuard::NotifyRunningInstance(const std::vector<std::string>& arguments) {
    auto given = [&](const char* longName, const char* shortName) {
        return std::find(arguments.begin(), arguments.end(), longName) != arguments.end() ||
               std::find(arguments.begin(), arguments.end(), shortName) != arguments.end();
    };
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return;
    socket.write(kShowRequest);
    if (given("--autoTask", "-a"))
        socket.write(given("--autoExit", "-e") ? kAutoTaskExitRequest : kAutoTaskRequest);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
}

bool EnsureSingleInstance(SingleInstanceGuard& guard, const std::vector<std::string>& arguments) {
    return guard.Acquire(arguments);
}

}  // namespace ferrodot
