#pragma once

#include <deque>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "app/dialogs.h"

namespace ferrodot::test {

// A message box as the user saw it.
struct ShownBox {
    std::string text;
    std::string caption;
    DialogIcon icon = DialogIcon::None;
    DialogButtons buttons = DialogButtons::Ok;
    bool operator==(const ShownBox&) const = default;
};

inline void PrintTo(const ShownBox& box, std::ostream* out) {
    *out << "{" << box.text << " [" << box.caption << "] icon " << static_cast<int>(box.icon)
         << " buttons " << static_cast<int>(box.buttons) << "}";
}

// Dialogs that keep the message boxes and beeps; boxes answer from a script, then Ok for an
// OK box and Cancel for any other.
class BoxDialogs final : public Dialogs {
  public:
    void QueueAnswer(DialogAnswer answer) {
        std::lock_guard lock(mutex_);
        answers_.push_back(answer);
    }
    std::vector<ShownBox> Boxes() const {
        std::lock_guard lock(mutex_);
        return boxes_;
    }
    int Beeps() const {
        std::lock_guard lock(mutex_);
        return beeps_;
    }

    DialogAnswer Message(const std::string& text, const std::string& caption, DialogIcon icon,
                         DialogButtons buttons) override {
        std::lock_guard lock(mutex_);
        boxes_.push_back({text, caption, icon, buttons});
        if (!answers_.empty()) {
            const DialogAnswer answer = answers_.front();
            answers_.pop_front();
            return answer;
        }
        return buttons == DialogButtons::Ok ? DialogAnswer::Ok : DialogAnswer::Cancel;
    }
    DialogAnswer TimedMessage(const std::string& text, const std::string& caption,
                              DialogButtons buttons, std::chrono::milliseconds) override {
        return Message(text, caption, DialogIcon::None, buttons);
    }
    std::optional<std::string> Input(const std::string&, const std::string&,
                                     const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> ChooseSaveFile(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void Beep() override {
        std::lock_guard lock(mutex_);
        ++beeps_;
    }
    bool OpenInBrowser(const std::string&) override { return false; }

  private:
    mutable std::mutex mutex_;
    std::deque<DialogAnswer> answers_;
    std::vector<ShownBox> boxes_;
    int beeps_ = 0;
};

}  // namespace ferrodot::test
