#include "startup/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include "os/user_account.h"

namespace ferrodot {

namespace {

constexpr int kConnectTimeoutMs = 1000;
const char kShowRequest[] = "show\n";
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
    if (!pending_) return;
    pending_ = false;
    // Through the event loop, so the window the caller is about to show is up first.
    QMetaObject::invokeMethod(
        this, [this] { emit activationRequested(); }, Qt::QueuedConnection);
}

void SingleInstanceGuard::OnRequest() {
    if (ready_)
        emit activationRequested();
    else
        pending_ = true;
}

bool SingleInstanceGuard::Acquire() {
    QDir().mkpath(QFileInfo(lock_.fileName()).absolutePath());
    if (!lock_.tryLock(0)) {
        NotifyRunningInstance();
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
                while (peer->canReadLine()) {
                    if (peer->readLine() == kShowRequest) OnRequest();
                }
            };
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, readRequests);
            readRequests();
        }
    });
    return true;
}

void SingleInstanceGuard::NotifyRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return;
    socket.write(kShowRequest);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
}

bool EnsureSingleInstance(SingleInstanceGuard& guard) {
    return guard.Acquire();
}

}  // namespace ferrodot
