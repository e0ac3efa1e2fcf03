#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "app/dialogs.h"

namespace ferrodot {

// Dialogs on Qt: message boxes, the input box, the folder dialog, the beep and the browser.
// Create it on the UI thread; calls from other threads wait there until the user has answered.
class QtDialogs final : public QObject, public Dialogs {
    Q_OBJECT

  public:
    explicit QtDialogs(QObject* parent = nullptr);

    // The window the boxes belong to (modal to it); none gives free-standing boxes.
    void SetParentWindow(QWidget* window) { parentWindow_ = window; }

    DialogAnswer Message(const std::string& text, const std::string& caption, DialogIcon icon,
                         DialogButtons buttons = DialogButtons::Ok) override;
    DialogAnswer TimedMessage(const std::string& text, const std::string& caption,
                              DialogButtons buttons, std::chrono::milliseconds timeout) override;
    std::optional<std::string> Input(const std::string& prompt, const std::string& caption,
                                     const std::string& initialText) override;
    std::optional<std::string> ChooseFolder(const std::string& caption,
                                            const std::string& initialFolder) override;
    void Beep() override;
    bool OpenInBrowser(const std::string& url) override;
    bool OpenLocalPath(const std::string& path) override;
    void Close() override { closed_ = true; }

  private:
    // Runs `work` on the UI thread and waits for it.
    template <typename Work>
    void OnUiThread(Work&& work);

    QPointer<QWidget> parentWindow_;
    // UI thread only: every box is made there, so none can slip past a Close.
    bool closed_ = false;
};

}  // namespace ferrodot
