#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"

namespace ferrodot::test {

// What the user would have seen, one entry per call.
struct RecordedDialog {
    enum class Kind {
        Message,
        TimedMessage,
        Input,
        ChooseFolder,
        Beep,
        OpenInBrowser,
        OpenLocalPath
    };
    Kind kind = Kind::Message;
    std::string text;  // message or prompt; the address for OpenInBrowser, the path to open
    std::string caption;
    DialogIcon icon = DialogIcon::None;
    DialogButtons buttons = DialogButtons::Ok;
    std::chrono::milliseconds timeout{0};
    std::string initialText;  // Input's initial text, ChooseFolder's initial folder
};

// Dialogs for tests: records every call and answers from scripts. Without a scripted answer a
// box answers Ok for an OK box, Cancel for OK/Cancel, No for Yes/No; a timed box times out; an
// input and a folder choice are cancelled; the browser opens. Safe to call from any thread.
class RecordingDialogs final : public Dialogs {
  public:
    void QueueAnswer(DialogAnswer answer);
    void QueueInput(std::optional<std::string> text);
    void QueueFolder(std::optional<std::string> path);
    void SetBrowserOpens(bool opens);
    // Runs after each call is recorded, outside the lock and before the call returns (the "box"
    // is still open): to act while a box is shown, or to log the calls among other events.
    void SetObserver(std::function<void(const RecordedDialog&)> observer);

    std::vector<RecordedDialog> Records() const;
    std::size_t Count() const;
    RecordedDialog Last() const;  // an empty record when nothing was recorded
    void Clear();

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

  private:
    // Records the call and takes the next scripted answer (or `fallback`), then tells the observer.
    DialogAnswer RecordBox(RecordedDialog record, DialogAnswer fallback);
    std::optional<std::string> RecordChoice(RecordedDialog record,
                                            std::deque<std::optional<std::string>>& scripted);
    void Notify(const RecordedDialog& record);

    mutable std::mutex mutex_;
    std::vector<RecordedDialog> records_;
    std::deque<DialogAnswer> answers_;
    std::deque<std::optional<std::string>> inputs_;
    std::deque<std::optional<std::string>> folders_;
    bool browserOpens_ = true;
    std::function<void(const RecordedDialog&)> observer_;
};

}  // namespace ferrodot::test
