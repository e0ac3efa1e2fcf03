/*
 * Closes the main window at the moment a worker thread is asking for a message box, and passes if
 * the application can then be destroyed. The test thread is the UI thread, so a worker waiting for
 * it while it waits for the worker would hang for good. NotingDialogs tells the test when the
 * worker has reached the box, and Watchdog turns a hang into a failed run.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "app/clock.h"
#include "download/task.h"
#include "net/base64.h"
#include "net/text_encoding.h"
#include "startup/application.h"
#include "support/fake_parsing_service.h"
#include "support/memory_user_values.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/qt_dialogs.h"
#include "ui/ui_fixture.h"

namespace ferrodot {
namespace {

using namespace std::chrono_literals;

// Ends the test program when the test has not finished in time: a deadlock shows that way.
class Watchdog {
  public:
    // The wait returns the value of done_, so a test that finishes before this thread first waits
    // is still noticed, and a stray wake-up does not end the wait early.
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!finished_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fputs("the program did not end: a thread waits for another for good\n",
                             stderr);
                  // Leaves without running destructors or exit handlers, which could themselves
                  // wait for the stuck threads.
                  std::_Exit(1);
              }
          }) {}
    // The flag changes under the mutex, so the thread cannot check it and then miss the
    // notification. The thread member is destroyed first and joins while the mutex and condition
    // still exist.
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        finished_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::jthread thread_;  // last: starts once the rest exists
};

// The real boxes, noting when a message box is asked for.
class NotingDialogs final : public Dialogs {
  public:
    explicit NotingDialogs(QtDialogs& boxes) : boxes_(boxes) {}

    DialogAnswer Message(const std::string& text, const std::string& caption, DialogIcon icon,
                         DialogButtons buttons) override {
        // Set before the call is passed on, because that call blocks until the box is answered. It
        // is atomic since the asking thread writes it while the test thread reads it.
        asking = true;
        return boxes_.Message(text, caption, icon, buttons);
    }
    DialogAnswer TimedMessage(const std::string& text, const std::string& caption,
                              DialogButtons buttons, std::chrono::milliseconds timeout) override {
        return boxes_.TimedMessage(text, caption, buttons, timeout);
    }
    std::optional<std::string> Input(const std::string& prompt, const std::string& caption,
                                     const std::string& initialText) override {
        return boxes_.Input(prompt, caption, initialText);
    }
    std::optional<std::string> ChooseFolder(const std::string& caption,
                                            const std::string& initialFolder) override {
        return boxes_.ChooseFolder(caption, initialFolder);
    }
    void Beep() override { boxes_.Beep(); }
    bool OpenInBrowser(const std::string& url) override { return boxes_.OpenInBrowser(url); }
    bool OpenLocalPath(const std::string& path) override { return boxes_.OpenLocalPath(path); }
    void Close() override { boxes_.Close(); }

    std::atomic<bool> asking{false};

  private:
    QtDialogs& boxes_;
};

// A listing with one part more than the task table holds.
std::string OversizedListing() {
    std::string parts;
    // For i = 2 this appends a comma and {"name":"P2","cid":2,"avid":1,"bvid":"BV1a"}. The count
    // given under "videos" matches the number of parts.
    for (int i = 1; i <= kTaskCapacity + 1; ++i) {
        if (i > 1) parts += ",";
        parts += R"({"name":"P)" + std::to_string(i) + R"(","cid":)" + std::to_string(i) +
                 R"(,"avid":1,"bvid":"BV1a"})";
    }
    return R"({"code":200,"data":{"title":"作品","videos":)" + std::to_string(kTaskCapacity + 1) +
           R"(,"bangumi":false,"list":[)" + parts + "]}}";
}

TEST(ShutdownTest, ClosingTheWindowWhileAThreadWaitsForABoxEndsTheProgram) {
    // Declared first and so destroyed last: the time limit also covers taking down everything
    // below.
    const Watchdog watchdog(120s);
    test::TempDir root;
    const StartupOptions options = test::PortableStartup(root.path());
    test::FakeParsingService service;
    service.Answer("auto", OversizedListing());
    // Both files must exist before Start reads them. The list holds the fake service's address,
    // and the setting selects that entry, so the parse request below goes to the fake service.
    test::WriteFile(root / "program/apiList.txt", Base64Encode(service.Endpoint() + "\r\n"));
    test::WriteFile(root / "program/ferrodot.ini", Utf8ToLocal("[解析]\r\n当前接口=1\r\n"));

    QtDialogs boxes;
    NotingDialogs dialogs(boxes);
    test::MemoryUserValues userValues;
    SystemClock clock;
    {
        // Lives in a block of its own because its destruction is the step under test; reaching the
        // line after the block is the result.
        Application app(options, dialogs, userValues, clock);
        ASSERT_EQ(app.Start(), std::nullopt);
        MainWindow& window = app.window();
        boxes.SetParentWindow(&window);
        window.show();
        window.linkEdit()->setText(QStringLiteral("https://v.test/BV1a"));
        window.parseButton()->click();
        ASSERT_TRUE(test::WaitUntil(
            [&] { return window.videoList()->topLevelItemCount() == kTaskCapacity + 1; }));

        // Queuing finds no room and asks, from its own thread, for a restart in a box that
        // waits for the UI thread. The user closes the window before the box is up.
        window.downloadAllButton()->click();
        while (!dialogs.asking) std::this_thread::sleep_for(1ms);
        // The loop above handles no events, so the box that was asked for still waits for this
        // thread when the window closes.
        window.close();
    }  // the program ends
    SUCCEED();
}

}  // namespace
}  // namespace ferrodot
