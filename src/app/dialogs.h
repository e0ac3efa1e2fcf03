#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace ferrodot {

enum class DialogIcon { None, Information, Warning, Error, Question };
enum class DialogButtons { Ok, OkCancel, YesNo };
enum class DialogAnswer { Ok, Cancel, Yes, No, TimedOut };

// Every box, question, input, file choice, beep and browser launch goes through here, so flows
// can run on worker threads and tests can record what the user would have seen. Texts are UTF-8.
// Calls may come from any thread; the implementation carries them to the UI thread.
class Dialogs {
  public:
    virtual ~Dialogs() = default;

    virtual DialogAnswer Message(const std::string& text, const std::string& caption,
                                 DialogIcon icon, DialogButtons buttons = DialogButtons::Ok) = 0;
    // Closes itself after `timeout`; the answer is then TimedOut.
    virtual DialogAnswer TimedMessage(const std::string& text, const std::string& caption,
                                      DialogButtons buttons, std::chrono::milliseconds timeout) = 0;
    // nullopt when the user cancels.
    virtual std::optional<std::string> Input(const std::string& prompt, const std::string& caption,
                                             const std::string& initialText) = 0;
    // A folder choice, starting in `initialFolder`; nullopt when cancelled.
    virtual std::optional<std::string> ChooseFolder(const std::string& caption,
                                                    const std::string& initialFolder) = 0;
    virtual void Beep() = 0;
    virtual bool OpenInBrowser(const std::string& url) = 0;
    // Opens a file (or a folder) of this computer with the program the desktop assigns to it;
    // false when that fails.
    virtual bool OpenLocalPath(const std::string& path) = 0;
    // The program is ending: from now on nothing is shown, boxes answer as declined (Ok, Cancel,
    // No, TimedOut), inputs and file choices as cancelled, and the browser stays closed. So a
    // background thread that asks while the program waits for it to end cannot hang the end.
    // Call on the UI thread.
    virtual void Close() {}
};

}  // namespace ferrodot
