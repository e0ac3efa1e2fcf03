#include "support/recording_dialogs.h"

namespace ferrodot::test {

void RecordingDialogs::QueueAnswer(DialogAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

void RecordingDialogs::QueueInput(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    inputs_.push_back(std::move(text));
}

void RecordingDialogs::QueueFile(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    files_.push_back(std::move(path));
}

void RecordingDialogs::SetBrowserOpens(bool opens) {
    std::lock_guard lock(mutex_);
    browserOpens_ = opens;
}

std::vector<RecordedDialog> RecordingDialogs::Records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::size_t RecordingDialogs::Count() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

RecordedDialog RecordingDialogs::Last() const {
    std::lock_guard lock(mutex_);
    return records_.empty() ? RecordedDialog{} : records_.back();
}

void RecordingDialogs::Clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

DialogAnswer RecordingDialogs::NextAnswer(DialogAnswer fallback) {
    if (answers_.empty()) return fallback;
    const DialogAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

DialogAnswer RecordingDialogs::Message(const std::string& text, const std::string& caption,
                                       DialogIcon icon, DialogButtons buttons) {
    std::lock_guard lock(mutex_);
    records_.push_back({RecordedDialog::Kind::Message, text, caption, icon, buttons, {}, {}});
    const DialogAnswer fallback = buttons == DialogButtons::Ok         ? DialogAnswer::Ok
                                  : buttons == DialogButtons::OkCancel ? DialogAnswer::Cancel
                                                                       : DialogAnswer::No;
    return NextAnswer(fallback);
}

DialogAnswer RecordingDialogs::TimedMessage(const std::string& text, const std::string& caption,
                                            DialogButtons buttons,
                                            std::chrono::milliseconds timeout) {
    std::lock_guard lock(mutex_);
    records_.push_back({RecordedDialog::Kind::TimedMessage,
                        text,
                        caption,
                        DialogIcon::None,
                        buttons,
                        timeout,
                        {}});
    return NextAnswer(DialogAnswer::TimedOut);
}

std::optional<std::string> RecordingDialogs::Input(const std::string& prompt,
                                                   const std::string& caption,
                                                   const std::string& initialText) {
    std::lock_guard lock(mutex_);
    records_.push_back({RecordedDialog::Kind::Input,
                        prompt,
                        caption,
                        DialogIcon::None,
                        DialogButtons::OkCancel,
                        {},
                        initialText});
    if (inputs_.empty()) return std::nullopt;
    std::optional<std::string> text = std::move(inputs_.front());
    inputs_.pop_front();
    return text;
}

std::optional<std::string> RecordingDialogs::ChooseSaveFile(const std::string& caption,
                                                            const std::string& initialPath) {
    std::lock_guard lock(mutex_);
    records_.push_back({RecordedDialog::Kind::ChooseSaveFile,
                        {},
                        caption,
                        DialogIcon::None,
                        DialogButtons::OkCancel,
                        {},
                        initialPath});
    if (files_.empty()) return std::nullopt;
    std::optional<std::string> path = std::move(files_.front());
    files_.pop_front();
    return path;
}

void RecordingDialogs::Beep() {
    std::lock_guard lock(mutex_);
    records_.push_back(
        {RecordedDialog::Kind::Beep, {}, {}, DialogIcon::None, DialogButtons::Ok, {}, {}});
}

bool RecordingDialogs::OpenInBrowser(const std::string& url) {
    std::lock_guard lock(mutex_);
    records_.push_back({RecordedDialog::Kind::OpenInBrowser,
                        url,
                        {},
                        DialogIcon::None,
                        DialogButtons::Ok,
                        {},
                        {}});
    return browserOpens_;
}

}  // namespace ferrodot::test
