/*
 * Starts the whole application on folders under a temporary root, operates its window as a user
 * would and checks the files, the task list and the log. Both tests take the same path: parse a
 * link, wait for its two parts, queue downloads and poll the status column for the final text. The
 * fixture's constructor writes the endpoint list and the settings, so they are on disk before a
 * test starts the application. Each test shuts the application down itself at the end.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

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
#include "ui_fixture.h"

namespace ferrodot {
namespace {

namespace fs = std::filesystem;

// The row counts from 0, as in the widget. A missing row gives an empty text, so a test can poll
// before the row has been added.
std::string Status(QTreeWidget& list, int row) {
    QTreeWidgetItem* item = list.topLevelItem(row);
    return item ? item->text(2).toStdString() : "";
}

// The real program with the real wget and ffmpeg, its first endpoint the fake service, whose
// listing has two parts and whose stream answers point at media it serves itself.
class DownloadWindowTest : public testing::Test {
  protected:
    DownloadWindowTest() {
        for (const char* folder : {"program", "run", "save"}) fs::create_directories(root / folder);
        service.server().ServeFolder("/media/", test::SharedMedia().folder);
        const std::string media = service.server().BaseUrl() + "/media/";
        // The address is captured by value, because the handler is called long after the
        // constructor's local variable is gone. One endpoint serves both steps: a request without
        // p gets the listing, one with p gets the stream addresses.
        service.Answer("auto", [media](const test::ServiceRequest& request) {
            if (request.Param("p").empty()) {
                return test::FakeResponse{200, R"({"code":200,"data":{"title":"作品","videos":2,
                    "bangumi":false,"total":2,"part":1,"list":[
                    {"name":"第一部分","cid":11,"avid":1,"bvid":"BV1a"},
                    {"name":"第二部分","cid":12,"avid":1,"bvid":"BV1a"}]}})",
                                          "application/json"};
            }
            // Both parts get the same two streams; they differ only in title and cid.
            return test::FakeResponse{
                200,
                R"({"code":200,"data":{"title":"作品","dash":{"video":{"url":")" + media +
                    R"(video.m4s"},"audio":{"url":")" + media + R"(audio.m4s"}}}})",
                "application/json"};
        });
        test::WriteFile(root / "program/apiList.txt", Base64Encode(service.Endpoint() + "\r\n"));
        // The file is written in the local encoding because its section and key names are Chinese.
        // Two tasks at once let both parts download side by side.
        test::WriteFile(root / "program/ferrodot.ini",
                        Utf8ToLocal("[下载]\r\n目录=" + root / "save" +
                                    "\r\n同时任务数=2\r\n[解析]\r\n当前接口=1\r\n"));
    }

    test::TempDir root;
    test::FakeParsingService service;
    test::RecordingDialogs dialogs;
    test::MemoryUserValues userValues;
    test::FixedClock clock{2024, 5, 7, 9, 5, 3};
};

TEST_F(DownloadWindowTest, ParsedEpisodesDownloadAndJoinIntoTheSaveFolder) {
    StartupOptions options;
    options.folders = PortableFolders(root / "program");
    options.searchPath = {"/usr/local/bin", "/usr/bin", "/bin"};
    options.instanceFolder = QString::fromStdString(root / "run");
    Application app(options, dialogs, userValues, clock);
    ASSERT_EQ(app.Start(), std::nullopt);
    MainWindow& window = app.window();

    window.autoTitleBox()->click();  // off: the parts keep their own titles
    window.linkEdit()->setText(QStringLiteral("https://v.test/BV1a"));
    window.parseButton()->click();
    ASSERT_TRUE(test::WaitUntil([&] { return window.videoList()->topLevelItemCount() == 2; }, 10));

    window.downloadAllButton()->click();
    QTreeWidget& tasks = *window.taskList();
    // Only the beginning is compared, since the time taken follows it and varies. Calling rfind
    // with position 0 looks for a match at the very start and nowhere else.
    auto done = [&](int row) { return Status(tasks, row).rfind("已完成（耗时 ", 0) == 0; };
    ASSERT_TRUE(test::WaitUntil([&] { return done(0) && done(1); }, 60))
        << Status(tasks, 0) << " / " << Status(tasks, 1);
    // The streams were served as two separate files, so finding both types in one file shows that
    // they were joined. The file name is the part's own title.
    EXPECT_EQ(test::StreamTypes(root / "save/第一部分.mp4"), "video,audio");
    EXPECT_EQ(test::StreamTypes(root / "save/第二部分.mp4"), "video,audio");
    EXPECT_EQ(app.downloads().tasks().running(), 0);
    app.Shutdown();
}

TEST_F(DownloadWindowTest, AFailedRowSaysWhyInTheListItsToolTipAndTheLog) {
    // Every write to the first part's video stream fails as on a full disk.
    fs::create_symlink("/dev/full", root / "save/11.video.m4s");
    StartupOptions options = test::PortableStartup(root.path());
    options.searchPath = {"/usr/local/bin", "/usr/bin", "/bin"};
    Application app(options, dialogs, userValues, clock);
    ASSERT_EQ(app.Start(), std::nullopt);
    MainWindow& window = app.window();
    window.linkEdit()->setText(QStringLiteral("https://v.test/BV1a"));
    window.parseButton()->click();
    ASSERT_TRUE(test::WaitUntil([&] { return window.videoList()->topLevelItemCount() == 2; }, 10));
    window.videoList()->topLevelItem(0)->setSelected(true);
    window.downloadSelectedButton()->click();

    QTreeWidget& tasks = *window.taskList();
    // Any failure text ends the wait, so a wrong reason shows up in the exact comparison below
    // instead of as a timeout.
    ASSERT_TRUE(
        test::WaitUntil([&] { return Status(tasks, 0).find("失败") != std::string::npos; }, 60))
        << Status(tasks, 0);
    // The status text users know comes first; the reason follows it.
    EXPECT_EQ(Status(tasks, 0), "视频流下载失败（磁盘空间不足）");
    const std::string tip = tasks.topLevelItem(0)->toolTip(2).toStdString();
    // The fixed lines are compared from the start. The details after them come from the failed
    // write, so only the system's message for a full disk is looked for in them.
    EXPECT_EQ(tip.rfind("视频流下载失败\n原因：磁盘空间不足\n详情：", 0), 0u) << tip;
    EXPECT_NE(tip.find("No space left on device"), std::string::npos) << tip;

    // The automatic title was left on here, so the name is the work's title followed by the
    // part's. The same sentence is expected in the window's log and in the file.
    const std::string line = "“作品 第一部分” 视频流下载失败：磁盘空间不足";
    EXPECT_TRUE(window.logEdit()->toPlainText().contains(QString::fromStdString(line)))
        << window.logEdit()->toPlainText().toStdString();
    // The log file is in the local encoding and is converted before the search. Including the
    // level in the search text ties the message to an error entry.
    EXPECT_NE(LocalToUtf8(test::ReadFile(app.logFilePath())).find("ERROR] " + line),
              std::string::npos);
    EXPECT_NE(LocalToUtf8(test::ReadFile(app.logFilePath())).find("INFO] “作品 第一部分” 开始下载"),
              std::string::npos);
    app.Shutdown();
}

}  // namespace
}  // namespace ferrodot
