/*
 * Lets one process at a time hold the lock file and turns later starts into a signal for it. In
 * Acquire the winner of the lock listens on a local socket; a loser connects there, sends one line
 * and gives up. The lock alone decides who is the only instance, so a failure to listen or to
 * connect does not change the result.
 */
#include "ui/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace ferrodot {

namespace {

constexpr int kConnectTimeoutMs = 1000;
const char kShowRequest[] = "show\n";

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& folder, const QString& name,
                                         QObject* parent)
    : QObject(parent),
      socketPath_(QDir(folder).filePath(name)),
      lock_(QDir(folder).filePath(name + QStringLiteral(".lock"))) {
    lock_.setStaleLockTime(0);  // stale only when its process is gone, never by age
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

QString SingleInstanceGuard::DefaultFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder;
}

bool SingleInstanceGuard::Acquire() {
    QDir().mkpath(QFileInfo(socketPath_).absolutePath());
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
            // Acts on whole lines only: a "sh" that arrives alone stays buffered until "ow\n"
            // completes it. readLine keeps the line feed, so the compared text has one too.
            auto readRequests = [this, peer] {
                while (peer->canReadLine()) {
                    if (peer->readLine() == kShowRequest) emit activationRequested();
                }
            };
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, readRequests);
            // The request may have arrived before readyRead was connected, and would otherwise lie
            // unread.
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
    // The socket is destroyed on return, so the bytes have to be out before; connecting and
    // writing wait up to a second each.
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
}

bool EnsureSingleInstance(SingleInstanceGuard& guard) {
    return guard.Acquire();
}

}  // namespace ferrodot
