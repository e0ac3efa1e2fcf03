/*
 * Fakes for the user-facing side of the service client. Most of them write short lines into a
 * shared EventLog, so a test can compare the order of dialogs, list changes and announcements in
 * one sequence; the endpoint box keeps plain state instead. QueuedUiThread holds posted work back
 * until the test calls RunAll, which makes the moment of UI updates predictable.
 */
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ui_thread.h"
#include "service_client/announcement_box.h"
#include "service_client/endpoint_selector.h"
#include "service_client/video_list_view.h"
#include "support/recording_dialogs.h"

namespace ferrodot::test {

// What the user would have seen, in order, as short lines ("message 错误|获取接口数据失败").
class EventLog {
  public:
    void Add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    // A copy taken under the lock, so a test can read it while other threads go on adding.
    std::vector<std::string> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

inline const char* IconName(DialogIcon icon) {
    switch (icon) {
        case DialogIcon::None:
            return "none";
        case DialogIcon::Information:
            return "info";
        case DialogIcon::Warning:
            return "warning";
        case DialogIcon::Error:
            return "error";
        case DialogIcon::Question:
            return "question";
    }
    // Reached only for a value outside the enumerators; without a default label, compilers can
    // warn when a new one isn't handled.
    return "?";
}

// One dialog as a line of the event log ("message error 错误|获取接口数据失败").
inline std::string DialogEvent(const RecordedDialog& shown) {
    using Kind = RecordedDialog::Kind;
    // Each kind writes only the fields that matter to it, joined by bars. An input dialog with
    // caption A, text B and initial text C becomes "input A|B|C"; only a plain message names its
    // icon.
    switch (shown.kind) {
        case Kind::Message:
            return "message " + std::string(IconName(shown.icon)) + " " + shown.caption + "|" +
                   shown.text;
        case Kind::TimedMessage:
            return "timed " + shown.caption + "|" + shown.text;
        case Kind::Input:
            return "input " + shown.caption + "|" + shown.text + "|" + shown.initialText;
        case Kind::ChooseFolder:
            return "folder " + shown.caption + "|" + shown.initialText;
        case Kind::Beep:
            return "beep";
        case Kind::OpenInBrowser:
            return "browser " + shown.text;
        case Kind::OpenLocalPath:
            return "open " + shown.text;
    }
    return "?";
}

// Every dialog goes into the log, in order with the other fakes' events.
inline void LogDialogs(RecordingDialogs& dialogs, EventLog& log) {
    // The observer keeps a reference to the log, so the log must outlive any dialog shown through
    // this object.
    dialogs.SetObserver([&log](const RecordedDialog& shown) { log.Add(DialogEvent(shown)); });
}

// Work posted to the "UI thread" waits until the test runs it.
class QueuedUiThread final : public UiThread {
  public:
    void Post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    // Runs work in posting order until the queue is empty, including work that was posted by work
    // run here. A task that keeps posting itself would therefore never let this return.
    void RunAll() {
        for (;;) {
            std::function<void()> work;
            {
                // The lock covers only taking the item out. Holding it during the call would
                // deadlock as soon as the work posted something itself.
                std::lock_guard lock(mutex_);
                if (queue_.empty()) return;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            work();
        }
    }

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

class FakeVideoListView final : public VideoListView {
  public:
    explicit FakeVideoListView(EventLog& log) : log_(log) {}
    // Replaces the rows but leaves the selection as it was; the logged number is the new total.
    void ShowRows(const std::vector<VideoRow>& shown) override {
        rows = shown;
        log_.Add("rows " + std::to_string(shown.size()));
    }
    // Logs only the number of added rows, not the total.
    void AppendRows(const std::vector<VideoRow>& more) override {
        rows.insert(rows.end(), more.begin(), more.end());
        log_.Add("more rows " + std::to_string(more.size()));
    }
    void SelectRow(std::optional<std::size_t> row) override {
        selected = row;
        log_.Add(row ? "select " + std::to_string(*row) : "select none");
    }

    // Public so that tests can look at the contents, which the log reduces to counts.
    std::vector<VideoRow> rows;
    std::optional<std::size_t> selected;

  private:
    // Borrowed, so the log has to outlive the view.
    EventLog& log_;
};

class FakeAnnouncementBox final : public AnnouncementBox {
  public:
    explicit FakeAnnouncementBox(EventLog& log) : log_(log) {}
    void ShowAnnouncement(const std::string& text) override {
        // An empty text stands for hiding the announcement and gets its own line in the log.
        log_.Add(text.empty() ? "announcement hidden" : "announcement " + text);
    }

  private:
    EventLog& log_;
};

class FakeEndpointBox final : public EndpointBoxView {
  public:
    void SetEndpointEntries(const std::vector<EndpointEntry>& shown) override {
        entries = shown;
        // Forgets the earlier selection, so a value found afterwards must come from a
        // SelectEndpointEntry call made after the entries were set.
        selected.reset();
    }
    void SelectEndpointEntry(int index) override { selected = index; }
    // Runs the test's callback in place of a window, and reports false when none is set.
    bool RunApiSettings() override { return settingsWindow ? settingsWindow() : false; }

    std::vector<EndpointEntry> entries;
    std::optional<int> selected;
    std::function<bool()> settingsWindow;
};

}  // namespace ferrodot::test
