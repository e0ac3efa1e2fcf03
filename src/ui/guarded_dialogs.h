/*
 * Wraps another Dialogs and checks the worker threads' stop flag before forwarding a call, so a
 * background caller gets an answer at once when stopping has begun. The refusal uses each method's
 * own return type, such as a negative button, a timeout or an empty optional, so callers follow
 * their ordinary "user said no" path. The flag is read before the call only: a box that is already
 * open when stopping begins is not closed from here.
 */
#pragma once

#include "app/dialogs.h"
#include "ui/worker_threads.h"

namespace ferrodot {

// The dialogs of background work: once its threads are being stopped (the program is closing),
// nothing more is shown; boxes answer as if declined and the browser stays closed.
class GuardedDialogs final : public Dialogs {
  public:
    // Both arguments are kept as references, so they must outlive this object.
    GuardedDialogs(Dialogs& dialogs, const WorkerThreads& workers)
        : dialogs_(dialogs), workers_(workers) {}

    DialogAnswer Message(const std::string& text, const std::string& caption, DialogIcon icon,
                         DialogButtons buttons = DialogButtons::Ok) override {
        if (workers_.Stopping()) return Declined(buttons);
        return dialogs_.Message(text, caption, icon, buttons);
    }
    DialogAnswer TimedMessage(const std::string& text, const std::string& caption,
                              DialogButtons buttons, std::chrono::milliseconds timeout) override {
        // Reports the same answer as a box nobody attended to.
        if (workers_.Stopping()) return DialogAnswer::TimedOut;
        return dialogs_.TimedMessage(text, caption, buttons, timeout);
    }
    std::optional<std::string> Input(const std::string& prompt, const std::string& caption,
                                     const std::string& initialText) override {
        if (workers_.Stopping()) return std::nullopt;
        return dialogs_.Input(prompt, caption, initialText);
    }
    std::optional<std::string> ChooseSaveFile(const std::string& caption,
                                              const std::string& initialPath) override {
        if (workers_.Stopping()) return std::nullopt;
        return dialogs_.ChooseSaveFile(caption, initialPath);
    }
    void Beep() override {
        if (!workers_.Stopping()) dialogs_.Beep();
    }
    bool OpenInBrowser(const std::string& url) override {
        return !workers_.Stopping() && dialogs_.OpenInBrowser(url);
    }

  private:
    // Picks the most negative answer the box could have given; an Ok box has just one, so it falls
    // through to Ok.
    static DialogAnswer Declined(DialogButtons buttons) {
        switch (buttons) {
            case DialogButtons::YesNo:
                return DialogAnswer::No;
            case DialogButtons::OkCancel:
                return DialogAnswer::Cancel;
            case DialogButtons::Ok:
                break;
        }
        return DialogAnswer::Ok;
    }

    Dialogs& dialogs_;
    const WorkerThreads& workers_;
};

}  // namespace ferrodot
