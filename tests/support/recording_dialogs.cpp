/*
 * Plays the user for code that opens dialogs: tests queue answers beforehand, the overridden calls
 * record themselves, take the next answer or a fallback, and tests read the records afterwards.
 * Boxes go through RecordBox, inputs and folder choices through RecordChoice, while the beep and
 * the two open calls record directly. One mutex guards the records, scripts, browser flag and
 * observer. Each call records first, releases the lock, runs the observer and then returns.
 */
#include "support/recording_dialogs.h"

#include <utility>

namespace ferrodot::test {

void RecordingDialogs::QueueAnswer(DialogAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

void RecordingDialogs::QueueInput(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    inputs_.push_back(std::move(text));
}

void RecordingDialogs::QueueFolder(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    folders_.push_back(std::move(path));
}

void RecordingDialogs::SetBrowserOpens(bool opens) {
    std::lock_guard lock(mutex_);
    browserOpens_ = opens;
}

// An empty function switches the observer off, since Notify tests it before calling. A call that
// has already copied the old one may still run it.
void RecordingDialogs::SetObserver(std::function<void(const RecordedDialog&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

std::vector<RecordedDialog> RecordingDialogs::Records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::size_t RecordingDialogs::Count() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

// Returns a copy, so the result stays valid when another thread records or clears.
RecordedDialog RecordingDialogs::Last() const {
    std::lock_guard lock(mutex_);
    return records_.empty() ? RecordedDialog{} : records_.back();
}

// Drops the records only: queued answers, the browser flag and the observer stay in force.
void RecordingDialogs::Clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

// Copies the observer under the lock and runs the copy without it. The mutex is not recursive, so
// an observer that calls Records() or QueueAnswer() would deadlock if the lock were still held.
void RecordingDialogs::Notify(const RecordedDialog& record) {
    std::function<void(const RecordedDialog&)> observer;
    {
        std::lock_guard lock(mutex_);
        observer = observer_;
    }
    if (observer) observer(record);
}

// The answer is taken before the observer runs, so one queued by the observer serves the next box,
// not this one.
DialogAnswer RecordingDialogs::RecordBox(RecordedDialog record, DialogAnswer fallback) {
    DialogAnswer answer = fallback;
    {
        std::lock_guard lock(mutex_);
        records_.push_back(record);
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
    }
    Notify(record);
    return answer;
}

// `scripted` is a reference to inputs_ or folders_, so it may be touched only under the lock. An
// empty queue and a queued nullopt give the same result, a cancelled choice.
std::optional<std::string> RecordingDialogs::RecordChoice(
    RecordedDialog record, std::deque<std::optional<std::string>>& scripted) {
    std::optional<std::string> choice;
    {
        std::lock_guard lock(mutex_);
        records_.push_back(record);
        if (!scripted.empty()) {
            choice = std::move(scripted.front());
            scripted.pop_front();
        }
    }
    Notify(record);
    return choice;
}

DialogAnswer RecordingDialogs::Message(const std::string& text, const std::string& caption,
                                       DialogIcon icon, DialogButtons buttons) {
    // Picks the refusing answer where the box has one: OkCancel gives Cancel, and whatever is
    // neither Ok nor OkCancel gives No.
    const DialogAnswer fallback = buttons == DialogButtons::Ok         ? DialogAnswer::Ok
                                  : buttons == DialogButtons::OkCancel ? DialogAnswer::Cancel
                                                                       : DialogAnswer::No;
    return RecordBox({RecordedDialog::Kind::Message, text, caption, icon, buttons, {}, {}},
                     fallback);
}

DialogAnswer RecordingDialogs::TimedMessage(const std::string& text, const std::string& caption,
                                            DialogButtons buttons,
                                            std::chrono::milliseconds timeout) {
    // Shares answers_ with Message, so queued answers are used up in the order of the calls,
    // whichever kind of box comes next.
    return RecordBox(
        {RecordedDialog::Kind::TimedMessage, text, caption, DialogIcon::None, buttons, timeout, {}},
        DialogAnswer::TimedOut);
}

std::optional<std::string> RecordingDialogs::Input(const std::string& prompt,
                                                   const std::string& caption,
                                                   const std::string& initialText) {
    return RecordChoice({RecordedDialog::Kind::Input,
                         prompt,
                         caption,
                         DialogIcon::None,
                         DialogButtons::OkCancel,
                         {},
                         initialText},
                        inputs_);
}

std::optional<std::string> RecordingDialogs::ChooseFolder(const std::string& caption,
                                                          const std::string& initialFolder) {
    // The prompt stays empty here; the starting folder goes into initialText.
    return RecordChoice({RecordedDialog::Kind::ChooseFolder,
                         {},
                         caption,
                         DialogIcon::None,
                         DialogButtons::OkCancel,
                         {},
                         initialFolder},
                        folders_);
}

void RecordingDialogs::Beep() {
    const RecordedDialog record{RecordedDialog::Kind::Beep, {}, {}, DialogIcon::None,
                                DialogButtons::Ok,          {}, {}};
    {
        std::lock_guard lock(mutex_);
        records_.push_back(record);
    }
    Notify(record);
}

bool RecordingDialogs::OpenInBrowser(const std::string& url) {
    const RecordedDialog record{
        RecordedDialog::Kind::OpenInBrowser, url, {}, DialogIcon::None, DialogButtons::Ok, {}, {}};
    bool opens = false;
    {
        std::lock_guard lock(mutex_);
        records_.push_back(record);
        // Read under the same lock as the record, so an observer calling SetBrowserOpens changes
        // the next call's result, not this one's.
        opens = browserOpens_;
    }
    Notify(record);
    return opens;
}

bool RecordingDialogs::OpenLocalPath(const std::string& path) {
    const RecordedDialog record{
        RecordedDialog::Kind::OpenLocalPath, path, {}, DialogIcon::None, DialogButtons::Ok, {}, {}};
    {
        std::lock_guard lock(mutex_);
        records_.push_back(record);
    }
    Notify(record);
    // There is no script for this call: it succeeds whether or not the path exists.
    return true;
}

}  // namespace ferrodot::test
