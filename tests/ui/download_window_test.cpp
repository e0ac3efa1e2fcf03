#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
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
        service.Answer("auto", [media](const test::ServiceRequest& request) {
            if (request.Param("p").empty()) {
                return test::FakeResponse{200, R"({"code":200,"data":{"title":"作品","videos":2,
                    "bangumi":false,"total":2,"part":1,"list":[
                    {"name":"第一部分","cid":11,"avid":"av1","bvid":"BV1a"},
                    {"name":"第二部分","cid":12,"avid":"av1","bvid":"BV1a"}]}})",
                                          "application/json"};
            }
            return test::FakeResponse{
                200,
                R"({"code":200,"data":{"title":"作品","dash":{"video":{"url":")" + media +
                    R"(video.m4s"},"audio":{"url":")" + media + R"(audio.m4s"}}}})",
                "application/json"};
        });
        test::WriteFile(root / "program/apiList.txt", Base64Encode(service.Endpoint() + "\r\n"));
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

    window.autoTitleBox()->setChecked(false);
    window.linkEdit()->setText(QStringLiteral("https://v.test/BV1a"));
    window.parseButton()->click();
    ASSERT_TRUE(test::WaitUntil([&] { return window.videoList()->topLevelItemCount() == 2; }, 10));

    window.downloadAllButton()->click();
    QTreeWidget& tasks = *window.taskList();
    auto done = [&](int row) { return Status(tasks, row).rfind("已完成（耗时 ", 0) == 0; };
    ASSERT_TRUE(test::WaitUntil([&] { return done(0) && done(1); }, 60))
        << Status(tasks, 0) << " / " << Status(tasks, 1);
    EXPECT_EQ(test::StreamTypes(root / "save/第一部分.mp4"), "video,audio");
    EXPECT_EQ(test::StreamTypes(root / "save/第二部分.mp4"), "video,audio");
    EXPECT_EQ(app.downloads().tasks().running(), 0);
    app.Shutdown();
}

}  // namespace
}  // namespace ferrodot
