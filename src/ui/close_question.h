#pragma once

#include <QObject>

#include <functional>

namespace ferrodot {

class Dialogs;

// Asks before the main window closes while tasks are unfinished: closing stops the downloads
// that run, and every unfinished task goes on at the next start. Answering anything but Yes
// keeps the window open.
class CloseQuestion final : public QObject {
    Q_OBJECT

  public:
    // `unfinished` counts the tasks that wait or run; `asks` says whether to ask at all now (not
    // in an unattended run, not once the program is ending).
    CloseQuestion(QObject& window, Dialogs& dialogs, std::function<int()> unfinished,
                  std::function<bool()> asks);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QObject& window_;
    Dialogs& dialogs_;
    std::function<int()> unfinished_;
    std::function<bool()> asks_;
};

}  // namespace ferrodot
