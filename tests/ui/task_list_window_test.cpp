/*
 * Runs the whole program through its window and follows download rows as they are queued, paused,
 * retried, cleared, removed and kept across a restart. The start options are made first, because
 * making them also writes the settings the program reads; then an Application is built over them
 * and started. Tests press the real buttons or trigger the actions, then poll the task list until
 * the expected text shows, since the rows change only while events are processed. Dialog answers
 * are queued before the action that asks, and the recorded dialogs, the log and the files under
 * the temporary root are checked beside the rows.
 */
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "download/task_queue_file.h"
#include "net/base64.h"
#include "net/text_encoding.h"
#include "startup/application.h"
#include "support/fake_parsing_service.h"
#include "support/generated_media.h"
#include "support/memory_user_values.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "ui/download_controller.h"
#include "ui/main_window.h"
#include "ui/task_list_actions.h"
#include "ui_fixture.h"

namespace ferrodot {
namespace {

namespace fs = std::filesystem;

// Column 2 holds the status text. An index without a row gives "", so a poll over a list that is
// still filling or emptying just fails to match and tries again.
std::string Status(QTreeWidget& list, int index) {
    QTreeWidgetItem* item = list.topLevelItem(index);
    return item ? item->text(2).toStdString() : "";
}
// Column 1 holds the title. Column 0, the row's number, is read directly by the tests that must
// tell a row queued again from the one it replaced.
std::string Title(QTreeWidget& list, int index) {
    QTreeWidgetItem* item = list.topLevelItem(index);
    return item ? item->text(1).toStdString() : "";
}

// The file beneath `folder` whose name ends in `end`, or "".
std::string FileEndingIn(const std::string& folder, const std::string& end) {
    // The search goes into subfolders, so a caller need not know which folder a title was saved
    // in. The order of entries is unspecified and the first match wins, so `end` should fit one
    // file only.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().ends_with(end)) return entry.path().string();
    }
    return {};
}

// The real program with the real wget and ffmpeg; the fake service lists two parts whose
// streams it serves itself.
class TaskListWindowTest : public testing::Test {
  protected:
    TaskListWindowTest() {
        // Made before the program starts, so that tests can put links and files into the save
        // folder first.
        fs::create_directories(root / "save");
        service.server().ServeFolder("/media/", test::SharedMedia().folder);
        const std::string media = service.server().BaseUrl() + "/media/";
        // One handler answers both kinds of request: without the parameter p it lists the parts,
        // with it it gives the stream addresses. `media` is captured by value because the handler
        // is called long after the constructor has returned.
        service.Answer("auto", [media](const test::ServiceRequest& request) {
            if (request.Param("p").empty()) {
                return test::FakeResponse{200, R"({"code":200,"data":{"title":"作品","videos":2,
                    "bangumi":false,"total":2,"part":1,"list":[
                    {"name":"第一部分","cid":11,"avid":"1","bvid":"BV1a"},
                    {"name":"第二部分","cid":12,"avid":"1","bvid":"BV1a"}]}})",
                                          "application/json"};
            }
            // The answer does not depend on p, so both parts download the same video and audio
            // file and differ only in title and CID.
            return test::FakeResponse{
                200,
                R"({"code":200,"data":{"title":"作品","dash":{"video":{"url":")" + media +
                    R"(video.m4s"},"audio":{"url":")" + media + R"(audio.m4s"}}}})",
                "application/json"};
        });
    }

    // Tasks at once: 0 keeps every queued row waiting.
    StartupOptions Startup(int tasksAtOnce) {
        StartupOptions options = test::PortableStartup(root.path());
        options.searchPath = {"/usr/local/bin", "/usr/bin", "/bin"};
        // The address list is kept as Base64 of its text, here one address line ended by CRLF, so
        // the encoded form is written.
        test::WriteFile(root / "program/apiList.txt", Base64Encode(service.Endpoint() + "\r\n"));
        // The section and key names are Chinese as well, so the whole text, not just the folder,
        // is converted to the local encoding.
        test::WriteFile(root / "program/ferrodot.ini",
                        Utf8ToLocal("[下载]\r\n目录=" + root / "save" + "\r\n同时任务数=" +
                                    std::to_string(tasksAtOnce) + "\r\n[解析]\r\n当前接口=1\r\n"));
        return options;
    }

    // Parses the link and queues the parts; waits until the list has `rows` rows.
    static void QueueParts(MainWindow& window, bool firstOnly, int rows) {
        // `rows` is the total the list must reach, not the number added: with two rows present, a
        // call that adds none still passes 2. A failed ASSERT here leaves only this helper, and
        // the calling test goes on.
        window.linkEdit()->setText(QStringLiteral("https://v.test/BV1a"));
        window.parseButton()->click();
        ASSERT_TRUE(
            test::WaitUntil([&] { return window.videoList()->topLevelItemCount() == 2; }, 10));
        // The first part has the CID 11, which names its stream files and its line in the download
        // record.
        if (firstOnly) {
            window.videoList()->topLevelItem(0)->setSelected(true);
            window.downloadSelectedButton()->click();
        } else {
            window.downloadAllButton()->click();
        }
        ASSERT_TRUE(
            test::WaitUntil([&] { return window.taskList()->topLevelItemCount() == rows; }, 20));
    }

    // Clears the old selection first, since the actions work on all selected rows and would
    // otherwise take an earlier one along. The row must exist; a null item is not caught here.
    static void Select(QTreeWidget& list, int index) {
        list.clearSelection();
        list.topLevelItem(index)->setSelected(true);
    }

    // The fixture's members outlive an Application built inside a test, so the dialogs, user
    // values and clock handed to it stay valid until it is gone. They also carry over from the
    // first run to the second in the restart test.
    test::TempDir root;
    test::FakeParsingService service;
    test::RecordingDialogs dialogs;
    test::MemoryUserValues userValues;
    test::FixedClock clock{2024, 5, 7, 9, 5, 3};
};

// Two runs over the same folder. The first may run 0 tasks, so its two rows are still unfinished
// when the window closes; the second may run 2 and downloads them from the kept queue. The inner
// block destroys the first Application before the second one is built.
TEST_F(TaskListWindowTest, ClosingAsksWhileTasksWaitAndTheQueueComesBackAtTheNextStart) {
    {
        Application app(Startup(0), dialogs, userValues, clock);
        ASSERT_EQ(app.Start(), std::nullopt);
        MainWindow& window = app.window();
        QueueParts(window, false, 2);
        QTreeWidget& tasks = *window.taskList();
        TaskListActions& actions = app.downloads().taskActions();

        // A waiting row is paused, then goes on as a new row at the end.
        Select(tasks, 1);
        // Update fits the actions to the selected row. Pause and resume share one action whose
        // text tells which of the two a trigger will do, so it is refreshed before the text is
        // read.
        actions.Update();
        EXPECT_EQ(actions.pauseResumeAction()->text().toStdString(), "暂停");
        actions.pauseResumeAction()->trigger();
        ASSERT_TRUE(test::WaitUntil([&] { return Status(tasks, 1) == "已暂停"; }, 10));
        Select(tasks, 1);
        actions.Update();
        EXPECT_EQ(actions.pauseResumeAction()->text().toStdString(), "继续");
        actions.pauseResumeAction()->trigger();
        // The rows were numbered 1 and 2; resuming puts number 3 in the place of 2. The count was
        // 2 before the trigger too, so only the number shows that the change has happened.
        ASSERT_TRUE(test::WaitUntil(
            [&] { return tasks.topLevelItemCount() == 2 && tasks.topLevelItem(1)->text(0) == "3"; },
            10));
        EXPECT_EQ(Status(tasks, 1), "排队中");

        // Queued before close(), which asks at once and has its answer by the time it returns.
        dialogs.QueueAnswer(DialogAnswer::No);
        window.show();
        EXPECT_FALSE(window.close()) << "No keeps the window open";
        EXPECT_TRUE(window.isVisible());
        // Rows 1 and 3 both wait, hence the 2 in the question.
        const test::RecordedDialog asked = dialogs.Records().back();
        EXPECT_EQ(asked.text,
                  "还有 2 个任务没有完成。\n现在退出会停止正在进行的下载，未完成的任务会保留在队列"
                  "中，下次启动时继续。\n确定要退出吗？");
        EXPECT_EQ(asked.buttons, DialogButtons::YesNo);

        dialogs.QueueAnswer(DialogAnswer::Yes);
        EXPECT_TRUE(window.close());
        test::ProcessEvents();
        app.Shutdown();
    }
    // Only the owner may read the addresses in the file.
    const std::string file = root / "program/taskQueue.json";
    // The mask keeps just the nine read, write and execute bits, so the comparison demands exactly
    // 0600.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(LoadQueueFile(file).rows.size(), 2u);

    test::RecordingDialogs quiet;
    Application next(Startup(2), quiet, userValues, clock);
    ASSERT_EQ(next.Start(), std::nullopt);
    QTreeWidget& tasks = *next.window().taskList();
    ASSERT_TRUE(test::WaitUntil([&] { return tasks.topLevelItemCount() == 2; }, 10));
    // The order is kept as well: the row that was paused and resumed last comes back second.
    EXPECT_EQ(Title(tasks, 0), "作品 第一部分");
    EXPECT_EQ(Title(tasks, 1), "作品 第二部分");
    // They download as if they had never been away.
    auto done = [&](int index) { return Status(tasks, index).rfind("已完成（耗时 ", 0) == 0; };
    // Only the start of the finished text is compared, because the time taken follows it and
    // differs from run to run.
    ASSERT_TRUE(test::WaitUntil([&] { return done(0) && done(1); }, 60))
        << Status(tasks, 0) << " / " << Status(tasks, 1);
    // Both types must be present, which shows that the two streams were joined into the one file.
    EXPECT_EQ(test::StreamTypes(FileEndingIn(root / "save", "第二部分.mp4")), "video,audio");
    next.Shutdown();
    EXPECT_TRUE(LoadQueueFile(file).rows.empty()) << "finished rows are not kept";
}

// The same situation as in the test above, a waiting row while the window closes, but started with
// -e: the window closes and no question is recorded.
TEST_F(TaskListWindowTest, AnUnattendedRunClosesWithoutAQuestion) {
    StartupOptions options = Startup(0);
    options.arguments = {"-e"};
    Application app(options, dialogs, userValues, clock);
    ASSERT_EQ(app.Start(), std::nullopt);
    QueueParts(app.window(), true, 1);
    // Counted after queueing, so that dialogs shown earlier do not matter and only one raised by
    // close() would change the number.
    const std::size_t shown = dialogs.Records().size();
    app.window().show();
    EXPECT_TRUE(app.window().close());
    EXPECT_EQ(dialogs.Records().size(), shown);
    test::ProcessEvents();
    app.Shutdown();
}

// The stream file is named after the CID, so the first part writes to 11.video.m4s and through the
// link into /dev/full, where a write fails with ENOSPC. The link stays in place for the retry,
// which therefore fails in the same way.
TEST_F(TaskListWindowTest, AFailedRowIsRetriedAndRemovedWithItsFiles) {
    // Every write to the first part's video stream fails as on a full disk.
    fs::create_symlink("/dev/full", root / "save/11.video.m4s");
    Application app(Startup(2), dialogs, userValues, clock);
    ASSERT_EQ(app.Start(), std::nullopt);
    MainWindow& window = app.window();
    QueueParts(window, true, 1);
    QTreeWidget& tasks = *window.taskList();
    TaskListActions& actions = app.downloads().taskActions();
    // The whole text is compared, so the row must name the full disk as the reason and not just
    // say that the download failed.
    auto failed = [&] { return Status(tasks, 0) == "视频流下载失败（磁盘空间不足）"; };
    ASSERT_TRUE(test::WaitUntil(failed, 60)) << Status(tasks, 0);

    Select(tasks, 0);
    // A failed row can be retried but has no finished file to open; its folder exists and can
    // still be opened.
    actions.Update();
    EXPECT_TRUE(actions.retryAction()->isEnabled());
    EXPECT_FALSE(actions.openFileAction()->isEnabled());
    EXPECT_TRUE(actions.openFolderAction()->isEnabled());
    // QMenu counts separators among its actions, so the sum is 9.
    EXPECT_EQ(actions.menu()->actions().size(), 9) << "seven actions and two separators";

    // Queued again in its place: the same episode, a new number, and it fails again.
    actions.retryAction()->trigger();
    // The new number is waited for before the failure text: the old row already shows that text,
    // so a wait for it alone could end before the retry had begun.
    ASSERT_TRUE(test::WaitUntil([&] { return tasks.topLevelItem(0)->text(0) == "2"; }, 10));
    EXPECT_EQ(tasks.topLevelItemCount(), 1);
    EXPECT_EQ(Title(tasks, 0), "作品 第一部分");
    ASSERT_TRUE(test::WaitUntil(failed, 60)) << Status(tasks, 0);

    // Removing with the files asks first; No keeps everything.
    test::WriteFile(root / "save/11.audio.m4s", "partial");
    // Selected again, because the retry put a new row in the place of the one selected before.
    Select(tasks, 0);
    dialogs.QueueAnswer(DialogAnswer::No);
    actions.removeWithFilesAction()->trigger();
    EXPECT_EQ(dialogs.Records().back().text, "确定要移除选中的 1 个任务并删除它们的文件吗？");
    // Gives a removal that was queued by mistake the chance to run, so that the unchanged count
    // below means something.
    test::ProcessEvents();
    EXPECT_EQ(tasks.topLevelItemCount(), 1);

    dialogs.QueueAnswer(DialogAnswer::Yes);
    actions.removeWithFilesAction()->trigger();
    // The row and its files may go at different moments, so each has its own wait.
    ASSERT_TRUE(test::WaitUntil([&] { return tasks.topLevelItemCount() == 0; }, 10));
    ASSERT_TRUE(test::WaitUntil([&] { return !fs::exists(root / "save/11.audio.m4s"); }, 10));
    // is_symlink looks at the link itself; exists() would follow it and report on /dev/full
    // instead.
    EXPECT_FALSE(fs::is_symlink(root / "save/11.video.m4s"));
    EXPECT_TRUE(fs::exists("/dev/full")) << "a link goes, not what it points at";
    app.Shutdown();
}

// Joined to the save folder, the CID gives save/../outside/name.video.m4s, which is
// outside/name.video.m4s. Files of such names are put there beforehand and must survive the
// removal.
TEST_F(TaskListWindowTest, RemovingWithFilesDeletesNothingOutsideTheSaveFolder) {
    // A hostile service names a CID that climbs out of the save folder.
    const std::string media = service.server().BaseUrl() + "/media/";
    // Takes the place of the fixture's answer. One reply serves both requests, as it holds the
    // list with its single part and the stream addresses together.
    service.Answer("auto", [media](const test::ServiceRequest&) {
        return test::FakeResponse{200,
                                  R"({"code":200,"data":{"title":"作品","videos":1,
            "bangumi":false,"total":1,"part":1,"list":[
            {"name":"第一部分","cid":"../outside/name","avid":"1","bvid":"BV1a"}],
            "dash":{"video":{"url":")" +
                                      media + R"(video.m4s"},"audio":{"url":")" + media +
                                      R"(audio.m4s"}}}})",
                                  "application/json"};
    });
    fs::create_directories(root / "outside");
    const char* kept[] = {"name.srt", "name.tmp.mp4", "name.video.m4s", "name.audio.m4s",
                          "name.mirror.mp4"};
    // One file for each ending that a removal could reach if it simply added the ending to the
    // CID.
    for (const char* name : kept) test::WriteFile(root / (std::string("outside/") + name), "keep");
    Application app(Startup(2), dialogs, userValues, clock);
    ASSERT_EQ(app.Start(), std::nullopt);
    MainWindow& window = app.window();
    window.linkEdit()->setText(QStringLiteral("https://v.test/BV1a"));
    window.parseButton()->click();
    // QueueParts is not used here because it waits for two parts and this service lists one.
    ASSERT_TRUE(test::WaitUntil([&] { return window.videoList()->topLevelItemCount() == 1; }));
    window.downloadAllButton()->click();
    QTreeWidget& tasks = *window.taskList();
    // The task ends with the text for a failed address lookup, but its row still carries the CID,
    // so the removal below has the climbing name to deal with.
    ASSERT_TRUE(test::WaitUntil([&] { return Status(tasks, 0) == "获取下载地址失败"; }, 20))
        << Status(tasks, 0);

    Select(tasks, 0);
    dialogs.QueueAnswer(DialogAnswer::Yes);
    app.downloads().taskActions().removeWithFilesAction()->trigger();
    ASSERT_TRUE(test::WaitUntil([&] { return tasks.topLevelItemCount() == 0; }, 10));
    // The files are looked at after Shutdown, so that work begun by the removal has had its time
    // to do harm.
    app.Shutdown();
    for (const char* name : kept)
        EXPECT_TRUE(fs::exists(root / (std::string("outside/") + name))) << name;
}

// Four kept rows, of which only the first has a folder inside the save folder. The others leave it
// by "..", by an absolute path and by a link, and each must be dropped with a line in the log.
TEST_F(TaskListWindowTest, AKeptRowWhoseFolderLeadsOutsideTheSaveFolderIsDropped) {
    fs::create_directories(root / "elsewhere");
    // By its text save/link lies inside the save folder; only following the link shows that it
    // leads to elsewhere.
    fs::create_directory_symlink(root / "elsewhere", root / "save/link");
    auto row = [](const std::string& cid, const std::string& folder) {
        return KeptTask{{.videoUrl = "http://127.0.0.1:1/v",
                         .audioUrl = "http://127.0.0.1:1/a",
                         .episodeTitle = "第" + cid + "话",
                         .title = "作品",
                         .cid = cid,
                         .folder = folder},
                        TaskState::Of(TaskPhase::Stopped)};
    };
    // Made before the queue file is saved, because Startup creates the program folder that the
    // file goes into.
    const StartupOptions options = Startup(0);
    ASSERT_TRUE(SaveQueueFile(root / "program/taskQueue.json",
                              {row("1", root / "save/作品"), row("2", "../../elsewhere"),
                               row("3", root / "elsewhere"), row("4", root / "save/link")}));
    Application app(options, dialogs, userValues, clock);
    ASSERT_EQ(app.Start(), std::nullopt);
    MainWindow& window = app.window();
    QTreeWidget& tasks = *window.taskList();
    ASSERT_TRUE(test::WaitUntil([&] { return tasks.topLevelItemCount() == 1; }, 10));
    // The row shows the episode title alone, although its task also has the title 作品.
    EXPECT_EQ(Title(tasks, 0), "第1话");
    const QString log = window.logEdit()->toPlainText();
    for (const char* title : {"第2话", "第3话", "第4话"}) {
        EXPECT_TRUE(log.contains(QString::fromUtf8(std::string("任务“") + title +
                                                   "”的文件不在保存目录中，已从队列中移除")))
            << log.toStdString();
    }
    // Four rows were saved: one comes back and three do not.
    EXPECT_TRUE(log.contains(QStringLiteral("已恢复上次的任务队列（1 个任务，3 个未恢复）")));
    app.Shutdown();
    // After the shutdown the file holds the one remaining row, so the dropped ones do not return
    // at the next start.
    EXPECT_EQ(LoadQueueFile(root / "program/taskQueue.json").rows.size(), 1u);
}

TEST_F(TaskListWindowTest, AFinishedRowOpensItsFileAndFolderAndIsCleared) {
    Application app(Startup(2), dialogs, userValues, clock);
    ASSERT_EQ(app.Start(), std::nullopt);
    MainWindow& window = app.window();
    window.autoTitleBox()->click();  // off: the parts keep their own titles
    QueueParts(window, true, 1);
    QTreeWidget& tasks = *window.taskList();
    TaskListActions& actions = app.downloads().taskActions();
    ASSERT_TRUE(
        test::WaitUntil([&] { return Status(tasks, 0).rfind("已完成（耗时 ", 0) == 0; }, 60))
        << Status(tasks, 0);
    // canonical resolves links in the temporary path, so the text can be compared with the path
    // the program opens. It throws if the file is missing.
    const std::string file = fs::canonical(root / "save/第一部分.mp4").string();

    // A double-click on the row opens the file.
    Select(tasks, 0);
    // The signal is emitted directly, so the test needs neither a shown window nor a mouse
    // position.
    emit tasks.itemDoubleClicked(tasks.topLevelItem(0), 1);
    ASSERT_FALSE(dialogs.Records().empty());
    EXPECT_EQ(dialogs.Records().back().kind, test::RecordedDialog::Kind::OpenLocalPath);
    EXPECT_EQ(dialogs.Records().back().text, file);

    actions.Update();
    // A finished row has nothing to retry, but it is what the clear action works on.
    EXPECT_FALSE(actions.retryAction()->isEnabled());
    EXPECT_TRUE(actions.clearFinishedAction()->isEnabled());
    actions.openFolderAction()->trigger();
    EXPECT_EQ(dialogs.Records().back().text, fs::path(file).parent_path().string());

    actions.clearFinishedAction()->trigger();
    ASSERT_TRUE(test::WaitUntil([&] { return tasks.topLevelItemCount() == 0; }, 10));
    EXPECT_TRUE(fs::exists(file)) << "clearing keeps the files";
    app.Shutdown();
}

// The download record decides whether a part is queued: while its CID is listed the part is
// skipped. The test goes through the full circle of download, skip, removal with the file, and
// download again.
TEST_F(TaskListWindowTest, AFinishedRowRemovedWithItsFileLeavesTheDownloadRecord) {
    Application app(Startup(2), dialogs, userValues, clock);
    ASSERT_EQ(app.Start(), std::nullopt);
    MainWindow& window = app.window();
    window.autoTitleBox()->click();  // off: the parts keep their own titles
    QueueParts(window, false, 2);
    QTreeWidget& tasks = *window.taskList();
    TaskListActions& actions = app.downloads().taskActions();
    auto done = [&](int index) { return Status(tasks, index).rfind("已完成（耗时 ", 0) == 0; };
    ASSERT_TRUE(test::WaitUntil([&] { return done(0) && done(1); }, 60))
        << Status(tasks, 0) << " / " << Status(tasks, 1);
    const std::string record = root / "program/ferrodotArchive.txt";
    // A CID counts only between a line break and a space, so 11 is not found in a line that starts
    // with 111 or in a title that contains 11.
    auto recorded = [&](const std::string& cid) {
        const std::string text = test::ReadFile(record);
        return text.find("\n" + cid + " ") != std::string::npos;
    };
    ASSERT_TRUE(recorded("11") && recorded("12")) << test::ReadFile(record);

    // Kept in the record, the part is not queued again.
    QueueParts(window, true, 2);
    // The list already had two rows, so the wait inside QueueParts proves nothing here; the log
    // line is what shows the skip.
    auto logged = [&](const char* text) {
        return window.logEdit()->toPlainText().contains(QString::fromUtf8(text));
    };
    ASSERT_TRUE(
        test::WaitUntil([&] { return logged("“第一部分” 已在下载记录中，跳过(CID:11)"); }, 10))
        << window.logEdit()->toPlainText().toStdString();

    // Removed with its file, it leaves the record; the other part stays in it.
    const std::string file = (root / "save/第一部分.mp4");
    ASSERT_TRUE(fs::exists(file));
    Select(tasks, 0);
    dialogs.QueueAnswer(DialogAnswer::Yes);
    actions.removeWithFilesAction()->trigger();
    // The second sentence appears because a finished row is selected; the failed row in the retry
    // test gets only the first.
    EXPECT_EQ(dialogs.Records().back().text,
              "确定要移除选中的 1 个任务并删除它们的文件吗？\n已完成的视频文件也会被删除。");
    // File and record line are checked in one wait, as either may be the last to go.
    ASSERT_TRUE(test::WaitUntil([&] { return !fs::exists(file) && !recorded("11"); }, 10))
        << test::ReadFile(record);
    EXPECT_TRUE(recorded("12"));

    // So it downloads again.
    QueueParts(window, true, 2);
    // With row 0 removed the second part moved up to index 0, so the new download of the first
    // part is at index 1.
    ASSERT_TRUE(test::WaitUntil([&] { return done(1) && fs::exists(file); }, 60))
        << Status(tasks, 1);
    EXPECT_EQ(Title(tasks, 1), "第一部分");
    app.Shutdown();
}

}  // namespace
}  // namespace ferrodot
