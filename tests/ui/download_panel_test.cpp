/*
 * Drives a download controller through the buttons of a main window and checks the task list, the
 * controller's rows and the recorded dialogs. The fixture fills the video list in both the model
 * and the widget, points the preferences at a fake parsing service and builds the controller last.
 * Queued rows wait as long as the number of concurrent tasks is 0; a test that wants them to start
 * raises it and lets the queue clock or the edit field set them going. Results arrive through the
 * event loop, so the tests poll for them with ProcessUntil.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/background_threads.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "app/run_slot.h"
#include "app/settings_store.h"
#include "net/http_client.h"
#include "service_client/parse_service.h"
#include "service_client/video_list.h"
#include "support/fake_parsing_service.h"
#include "support/memory_user_values.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "ui/download_controller.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

namespace ferrodot {
namespace {

// Lets queued calls run until `done` holds; false after `seconds`.
bool ProcessUntil(const std::function<bool()>& done, int seconds = 30) {
    // The steady clock keeps the limit independent of changes to the system time. The condition is
    // tested before the limit, so one that already holds returns true without any events being
    // processed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        test::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class DownloadPanelTest : public ::testing::Test {
  protected:
    DownloadPanelTest() : settings(program / "ferrodot.ini"), logger(clock) {
        preferences.UseEndpoint(fake.Endpoint());
        // Nothing may run until a test allows it: a free slot would start a row the moment it
        // is queued.
        preferences.SetSaveFolder(save.path());
        preferences.SetConcurrentTasks("0");
        // Every episode points at streams the server does not have.
        const std::string missing = fake.server().BaseUrl() + "/missing.m4s";
        // Video and audio share the one missing address. Parsing therefore succeeds and rows can
        // be queued, while a started download gets a 404.
        fake.Answer("auto", R"({"code":200,"data":{"title":"作品","dash":{"video":{"url":")" +
                                missing + R"("},"audio":{"url":")" + missing + R"("}}}})");
        const std::string link = "https://example.org/video/1";
        // The last two values are the part number and the number of parts, as in ListParts. The
        // third is the cid by which a test recognises the row.
        std::vector<VideoRow> rows{{"1", "第1话", "201", "", "", "", link, 1, 2},
                                   {"2", "第2话", "202", "", "", "", link, 2, 2}};
        videoList.Replace(rows);
        // The widget gets the rows in the model's order, so that a line and the model row at the
        // same index mean the same video.
        for (const VideoRow& row : rows) {
            window.videoList()->addTopLevelItem(new QTreeWidgetItem(
                {QString::fromStdString(row.id), QString::fromStdString(row.title),
                 QString::fromStdString(row.cid)}));
        }
        window.linkEdit()->setText(QString::fromStdString(link));
        // The controller is handed references to the window, the list and the services, so it is
        // built once they are filled and set up.
        controller = std::make_unique<DownloadController>(Parts());
    }
    // Gives the controller's parts afresh on each call, so that a test can alter its copy and
    // build another controller from it. The shutdown callback only counts, which lets a test check
    // that none was asked for.
    DownloadControllerParts Parts() {
        return {window,
                *service,
                videoList,
                Services{logger, dialogs, preferences, threads, clock},
                program.path(),
                "https://site",
                [this] { ++shutdowns; },
                autoTaskRun};
    }
    // The video list with `count` parts of one link, in the model and the widget.
    void ListParts(int count) {
        std::vector<VideoRow> rows;
        window.videoList()->clear();
        // Numbering starts at 1 and the cid follows from it: ListParts(3) gives the cids 201, 202
        // and 203. The widget lines carry only the number; titles and cids are in the model alone.
        for (int i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i);
            rows.push_back({n, "第" + n + "话", std::to_string(200 + i), "", "", "",
                            "https://example.org/video/1", i, count});
            window.videoList()->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(n)}));
        }
        videoList.Replace(rows);
    }
    // The controller goes first, while the window and the services it was given still exist.
    ~DownloadPanelTest() override { controller.reset(); }

    // Rows count from 1 here, as in the controller's task rows, while the widget counts from 0. A
    // row that is not there gives an empty text, so polling may begin before the row exists.
    std::string Status(int row) const {
        QTreeWidgetItem* item = window.taskList()->topLevelItem(row - 1);
        return item ? item->text(2).toStdString() : "";
    }
    // Both conditions are needed: the button is also enabled before the click takes effect, and
    // the rows may be there before the queuing has ended.
    bool QueueBothRows() {
        window.downloadAllButton()->click();
        return ProcessUntil([&] {
            return window.taskList()->topLevelItemCount() == 2 &&
                   window.downloadAllButton()->isEnabled();
        });
    }

    // The order of these members matters, since they are initialised in it: the settings need the
    // program folder, the preferences need the settings and user values, and the logger needs the
    // clock.
    test::TempDir program;
    test::TempDir save;
    test::FakeParsingService fake;
    SettingsStore settings;
    test::MemoryUserValues userValues;
    Preferences preferences{settings, userValues};
    SystemClock clock;
    Logger logger;
    test::RecordingDialogs dialogs;
    DefaultHttpClient http;
    std::unique_ptr<ParseService> service = std::make_unique<ParseService>(
        http, preferences, ServiceIdentity{"TestKey000000001", "6.4", "UA", "https://site", ""});
    VideoList videoList;
    MainWindow window;
    int shutdowns = 0;
    BackgroundThreads threads;
    RunSlot autoTaskRun{threads};
    std::unique_ptr<DownloadController> controller;
};

TEST_F(DownloadPanelTest, DownloadAllFillsTheTaskList) {
    ASSERT_TRUE(QueueBothRows());
    const QTreeWidgetItem* second = window.taskList()->topLevelItem(1);
    EXPECT_EQ(second->text(0).toStdString(), "2");
    EXPECT_EQ(second->text(1).toStdString(), "第2话");
    EXPECT_EQ(Status(2), "排队中");
    EXPECT_TRUE(window.parseButton()->isEnabled());
    const auto requests = fake.Requests();
    // Queuing asks the service once per row, and the second request carries the number of the
    // second part.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Param("p"), "2");
    EXPECT_EQ(controller->tasks().Row(1)->cid, "201");
}

TEST_F(DownloadPanelTest, TheClockStartsTasksAndStopSelectedCancelsAQueuedOne) {
    ASSERT_TRUE(QueueBothRows());
    window.taskList()->topLevelItem(1)->setSelected(true);
    window.stopSelectedButton()->click();
    // The worker's state changes within the click itself, whereas the text in the list is waited
    // for below.
    EXPECT_EQ(controller->tasks().Row(2)->worker, WorkerState::Cancelled);
    ASSERT_TRUE(ProcessUntil([&] { return Status(2) == "已取消排队"; }));

    // One task is now allowed, and a clock interval of one millisecond makes the queue move almost
    // at once.
    preferences.SetConcurrentTasks("1");
    window.queueClock()->start(1);
    EXPECT_TRUE(ProcessUntil([&] { return Status(2) == "任务队列异常"; }));
    // The status text, then why: the server has no such stream.
    EXPECT_TRUE(ProcessUntil([&] { return Status(1) == "视频流下载失败（服务器返回 HTTP 404）"; }))
        << Status(1);
    window.queueClock()->stop();
}

TEST_F(DownloadPanelTest, RaisingTheTasksAtOnceStartsTheWaitingRowsWithoutATick) {
    ASSERT_TRUE(QueueBothRows());
    window.queueClock()->start(std::chrono::hours(1));  // no regular tick during the test
    test::ProcessEvents();
    // Nothing has started yet, although the clock is running, because the allowed number is still
    // 0. This is the baseline for the change to 2 below.
    ASSERT_EQ(controller->tasks().nextToStart(), 0);
    // The preference is set before the field, so it already holds 2 when the field's change signal
    // goes out.
    preferences.SetConcurrentTasks("2");
    window.concurrentTasksEdit()->setText("2");
    // The limit of ten seconds is far below the clock's hour, so a regular tick cannot be what
    // starts the rows.
    EXPECT_TRUE(ProcessUntil([&] { return controller->tasks().nextToStart() == 2; }, 10));
    window.queueClock()->stop();
}

TEST_F(DownloadPanelTest, StopAllAsksThenStopsEverythingAndTheClock) {
    ASSERT_TRUE(QueueBothRows());
    window.queueClock()->start(750);
    // The answer has to be ready before the click, because the click brings up the question.
    dialogs.QueueAnswer(DialogAnswer::Ok);
    window.stopAllButton()->click();
    EXPECT_TRUE(
        ProcessUntil([&] { return Status(1) == "已取消排队" && Status(2) == "已取消排队"; }));
    EXPECT_FALSE(window.queueClock()->isActive());
    const auto records = dialogs.Records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].text, "确认要终止所有任务吗？");
    EXPECT_EQ(records[1].text, "已终止所有任务");
    EXPECT_EQ(shutdowns, 0);
}

TEST_F(DownloadPanelTest, QueuingMoreThanTheFreeSpaceHoldsWarnsInABoxAndTheLog) {
    // Each stream is 1 MiB by its server's count; the folder has 3 MiB left.
    const std::string stream = fake.server().BaseUrl() + "/stream.m4s";
    // The body is 1 << 20 bytes, which is 1 MiB. Each part uses this address for video and audio
    // and so needs 2 MiB.
    fake.server().On("GET", "/stream.m4s",
                     test::FakeResponse{200, std::string(1 << 20, 'x'), "video/mp4"});
    fake.Answer("auto", R"({"code":200,"data":{"title":"作品","dash":{"video":{"url":")" + stream +
                            R"("},"audio":{"url":")" + stream + R"("}}}})");
    std::vector<std::string> asked;
    DownloadControllerParts parts = Parts();
    parts.streamSizes = &http;
    parts.freeSpace = [&asked](const std::string& folder) -> std::optional<std::uint64_t> {
        asked.push_back(folder);
        return 3u << 20;
    };
    // The old controller is destroyed before the new one is made. A plain assignment would build
    // the new one first, leaving two attached to the same window for a moment.
    controller.reset();
    controller = std::make_unique<DownloadController>(parts);

    // One part takes 2 MiB: room enough.
    ListParts(1);
    window.downloadAllButton()->click();
    ASSERT_TRUE(ProcessUntil([&] {
        return window.taskList()->topLevelItemCount() == 1 &&
               window.downloadAllButton()->isEnabled();
    }));
    EXPECT_TRUE(dialogs.Records().empty());

    // Two more take 4 MiB.
    ListParts(3);
    // The first part is already queued from the step before, so only the other two are selected.
    // They need 2 x 2 MiB = 4 MiB against 3 MiB free, and the warning counts just these two.
    window.videoList()->topLevelItem(1)->setSelected(true);
    window.videoList()->topLevelItem(2)->setSelected(true);
    window.downloadSelectedButton()->click();
    ASSERT_TRUE(ProcessUntil([&] { return dialogs.Count() == 1; }));
    EXPECT_EQ(window.taskList()->topLevelItemCount(), 3);
    const test::RecordedDialog box = dialogs.Last();
    EXPECT_EQ(box.text,
              "保存位置剩余空间约 3 MB，新加入的 2 个任务预计需要约 4 MB，空间可能不够。");
    EXPECT_EQ(box.caption, "提示");
    EXPECT_EQ(box.icon, DialogIcon::Warning);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), save.path());
}

TEST_F(DownloadPanelTest, NewTaskRowsScrollIntoView) {
    window.resize(MainWindow::kFullWidth, MainWindow::kHeight);
    // The window has to be shown for the layout to give the list its real height, on which the
    // scrolling depends.
    window.show();
    ListParts(40);
    QTreeWidget& tasks = *window.taskList();
    // At ten pixels a row, forty rows need 400 pixels. A taller viewport might show them all, and
    // the test would prove nothing about scrolling.
    ASSERT_LT(tasks.viewport()->height(), 40 * 10);  // forty rows cannot all be seen
    window.downloadAllButton()->click();
    ASSERT_TRUE(ProcessUntil([&] {
        return tasks.topLevelItemCount() == 40 && window.downloadAllButton()->isEnabled();
    }));
    test::ProcessEvents();
    const QRect shown = tasks.viewport()->rect();
    // Both rectangles are in viewport coordinates. The last row must lie wholly inside and the
    // first wholly outside, so a list that never scrolled fails.
    EXPECT_TRUE(shown.contains(tasks.visualItemRect(tasks.topLevelItem(39))));
    EXPECT_FALSE(shown.intersects(tasks.visualItemRect(tasks.topLevelItem(0))));
}

}  // namespace
}  // namespace ferrodot
