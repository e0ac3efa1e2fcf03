#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QLocalServer;

namespace ferrodot {

// Keeps a second copy of the program from running on the same files: a lock file in their
// folder, held for the life of the process, and a local socket on which a later start asks this
// one to come to the front and hands on its switches (a scheduled "-a -e" runs the auto tasks
// here). A crashed instance leaves a stale lock, which the next start takes over. Requests that
// arrive before SetReady are answered once it is called.
class SingleInstanceGuard : public QObject {
    Q_OBJECT

  public:
    // `folder`: the folder of the files the instance works on; `name` names the lock and socket.
    SingleInstanceGuard(const QString& folder, const QString& name, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // True when this process is the only instance (and now holds the lock). Otherwise asks the
    // running instance to come to the front, hands it the switches of `arguments` that it acts
    // on ("-a", "-e"), and returns false.
    bool Acquire(const std::vector<std::string>& arguments = {});

    // Start-up is complete: a request that came meanwhile, and every later one, is passed on.
    void SetReady();

  signals:
    // A later start asked for the window.
    void activationRequested();
    // A later start was to run the auto tasks; `exitAsked`: it was also to end when done.
    void autoTaskRunRequested(bool exitAsked);

  private:
    void NotifyRunningInstance(const std::vector<std::string>& arguments);
    void OnRequest(const QByteArray& line);
    void Pass(const QByteArray& line);

    QString socketPath_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
    bool ready_ = false;
    std::vector<QByteArray> pending_;  // requests that came before SetReady
};

// Acquires `guard`; false means another instance runs and has been asked to come to the front
// and handed the switches of `arguments`.
bool EnsureSingleInstance(SingleInstanceGuard& guard,
                          const std::vector<std::string>& arguments = {});

}  // namespace ferrodot
