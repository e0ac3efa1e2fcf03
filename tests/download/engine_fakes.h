/*
 * Stands in for the program's dialogs and log in tests and keeps what was sent to them in memory
 * for later checks. Message and timed boxes share one recording step, which stores the box and
 * takes the next scripted answer. Log lines are kept in arrival order. Each class guards its state
 * with its own mutex and hands out lists as copies, so a test can read while another thread
 * writes.
 */
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/logger.h"

namespace ferrodot::test {

// Boxes the user would have seen, answered from a script (OK when the script is empty).
class RecordingDialogs final : public Dialogs {
  public:
    struct Shown {
        std::string text;
        std::string caption;
        DialogIcon icon = DialogIcon::None;
        DialogButtons buttons = DialogButtons::Ok;
        std::chrono::milliseconds timeout{0};  // 0 for boxes that do not close themselves
    };

    // Answers are used first in, first out, one per box, so queue them before the box they are
    // meant for is raised.
    void Answer(DialogAnswer answer) {
        std::lock_guard lock(mutex_);
        answers_.push_back(answer);
    }
    std::vector<Shown> Boxes() const {
        std::lock_guard lock(mutex_);
        return shown_;
    }

    DialogAnswer Message(const std::string& text, const std::string& caption, DialogIcon icon,
                         DialogButtons buttons) override {
        return Record({text, caption, icon, buttons, std::chrono::milliseconds(0)});
    }
    DialogAnswer TimedMessage(const std::string& text, const std::string& caption,
                              DialogButtons buttons, std::chrono::milliseconds timeout) override {
        return Record({text, caption, DialogIcon::None, buttons, timeout});
    }
    std::optional<std::string> Input(const std::string&, const std::string&,
                                     const std::string&) override {
        // Input and file prompts act as cancelled; they neither show up in Boxes() nor use up a
        // scripted answer.
        return std::nullopt;
    }
    std::optional<std::string> ChooseSaveFile(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void Beep() override {}
    bool OpenInBrowser(const std::string&) override { return false; }

  private:
    // Storing the box and taking its answer happen under one lock, so concurrent boxes cannot swap
    // answers. With one queued answer and two boxes, the first gets that answer and the second
    // gets Ok.
    DialogAnswer Record(Shown shown) {
        std::lock_guard lock(mutex_);
        shown_.push_back(std::move(shown));
        if (answers_.empty()) return DialogAnswer::Ok;
        const DialogAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    mutable std::mutex mutex_;
    std::deque<DialogAnswer> answers_;
    std::vector<Shown> shown_;
};

// Every log line, as the log edit box would show it.
class RecordingLogSink final : public LogSink {
  public:
    void AppendLogLine(const std::string& line) override {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Lines ending with "] " + `message` after their level.
    bool Has(const std::string& level, const std::string& message) const {
        std::lock_guard lock(mutex_);
        // The leading space makes the level match as a whole word: "INFO" and "done" look for "
        // INFO] done" at the end of a line.
        const std::string tail = " " + level + "] " + message;
        for (const std::string& line : lines_) {
            // The size check comes first because the unsigned subtraction would wrap on a shorter
            // line and substr would throw.
            if (line.size() >= tail.size() && line.substr(line.size() - tail.size()) == tail) {
                return true;
            }
        }
        return false;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace ferrodot::test
