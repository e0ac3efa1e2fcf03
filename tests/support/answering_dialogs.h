/*
 * Stands in for the user: each call is stored as a ShownDialog and returns at once, so a flow
 * never blocks on a box. Message() alone draws on the queued answers; the other calls have fixed
 * results. Nothing waits for an answer to arrive, so a test must queue it before the flow asks.
 * One mutex guards both records and answers, which lets a test look on while the flow runs in
 * another thread.
 */
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"

namespace ferrodot::test {

// One box or browser launch a flow asked for.
struct ShownDialog {
    // Other covers timed messages, inputs, file choosers and beeps; a beep leaves both texts
    // empty.
    enum class Kind { Message, OpenInBrowser, Other };
    Kind kind = Kind::Message;
    std::string text;  // the message, or the address for OpenInBrowser
    std::string caption;
    // Only Message() passes an icon on; the other records keep None.
    DialogIcon icon = DialogIcon::None;
    DialogButtons buttons = DialogButtons::Ok;
};

// Dialogs for background flows: records what was shown and answers questions from a queue
// (No when the queue is empty). Safe from any thread.
class AnsweringDialogs final : public Dialogs {
  public:
    void QueueAnswer(DialogAnswer answer) {
        std::lock_guard lock(mutex_);
        answers_.push_back(answer);
    }
    std::vector<ShownDialog> Records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }
    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return records_.size();
    }
    // With no records this gives a default ShownDialog, whose kind is also Message; Count() tells
    // the two cases apart.
    ShownDialog Last() const {
        std::lock_guard lock(mutex_);
        return records_.empty() ? ShownDialog{} : records_.back();
    }

    DialogAnswer Message(const std::string& text, const std::string& caption, DialogIcon icon,
                         DialogButtons buttons = DialogButtons::Ok) override {
        // Recording and answering share one lock, so when two flows ask at once, the order of the
        // records matches the order in which answers are handed out.
        std::lock_guard lock(mutex_);
        records_.push_back({ShownDialog::Kind::Message, text, caption, icon, buttons});
        // A plain Ok box leaves the queue alone. With Yes queued, an Ok box followed by a YesNo
        // box gives Ok, then Yes.
        if (buttons == DialogButtons::Ok) return DialogAnswer::Ok;
        // Only YesNo falls back to No; the other sets that get here fall back to Cancel.
        const DialogAnswer fallback =
            buttons == DialogButtons::YesNo ? DialogAnswer::No : DialogAnswer::Cancel;
        if (answers_.empty()) return fallback;
        // The answer isn't matched against the buttons, so the test has to queue one that the box
        // can give.
        const DialogAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    DialogAnswer TimedMessage(const std::string& text, const std::string& caption,
                              DialogButtons buttons, std::chrono::milliseconds) override {
        // Reports the timeout immediately, without letting the given time pass.
        Record(ShownDialog::Kind::Other, text, caption, buttons);
        return DialogAnswer::TimedOut;
    }
    std::optional<std::string> Input(const std::string& prompt, const std::string& caption,
                                     const std::string&) override {
        Record(ShownDialog::Kind::Other, prompt, caption, DialogButtons::OkCancel);
        return std::nullopt;
    }
    std::optional<std::string> ChooseSaveFile(const std::string& caption,
                                              const std::string&) override {
        Record(ShownDialog::Kind::Other, "", caption, DialogButtons::OkCancel);
        return std::nullopt;
    }
    void Beep() override { Record(ShownDialog::Kind::Other, "", "", DialogButtons::Ok); }
    bool OpenInBrowser(const std::string& url) override {
        Record(ShownDialog::Kind::OpenInBrowser, url, "", DialogButtons::Ok);
        return true;
    }

  private:
    // Takes the mutex itself, and std::mutex isn't recursive, so it must not be called with the
    // lock held.
    void Record(ShownDialog::Kind kind, const std::string& text, const std::string& caption,
                DialogButtons buttons) {
        std::lock_guard lock(mutex_);
        records_.push_back({kind, text, caption, DialogIcon::None, buttons});
    }

    mutable std::mutex mutex_;
    std::vector<ShownDialog> records_;
    std::deque<DialogAnswer> answers_;
};

}  // namespace ferrodot::test
