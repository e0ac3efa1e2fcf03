#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace ferrodot {

// Keeps a second copy of the program from running, per user: a lock file held for the life of
// the process and a local socket on which a later start asks this one to come to the front.
// A crashed instance leaves a stale lock, which the next start takes over.
class SingleInstanceGuard : public QObject {
    Q_OBJECT

  public:
    // `folder`: a per-user folder for the lock and the socket; `name` names both.
    SingleInstanceGuard(const QString& folder, const QString& name, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // True when this process is the only instance (and now holds the lock). Otherwise asks the
    // running instance to come to the front and returns false.
    bool Acquire();

    // The per-user folder used when none is given: the runtime folder of the session.
    static QString DefaultFolder();

  signals:
    // A later start asked for the window.
    void activationRequested();

  private:
    void NotifyRunningInstance();

    QString socketPath_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
};

// Acquires `guard`; false means another instance runs and has been asked to come to the front.
bool EnsureSingleInstance(SingleInstanceGuard& guard);

}  // namespace ferrodot
