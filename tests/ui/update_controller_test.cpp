/*
 * Checks the update request at program start and the ending of the program from another thread.
 * The controller asks a fake service in the background, and its results reach the window and the
 * dialogs, so the tests process events before they look. A counter takes the place of the callback
 * that would end the program.
 */
#include "ui/update_controller.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "app/background_threads.h"
#include "app/clock.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "app/settings_store.h"
#include "net/http_client.h"
#include "net/text_encoding.h"
#include "service_client/parse_service.h"
#include "startup/application.h"
#include "support/fake_parsing_service.h"
#include "support/memory_user_values.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/qt_announcement_box.h"
#include "ui_fixture.h"

namespace ferrodot {
namespace {

class UpdateControllerTest : public testing::Test {
  protected:
    // Built at the first call and then returned again, so that two Start calls reach the same
    // object.
    UpdateController& Controller() {
        if (!controller)
            controller = std::make_unique<UpdateController>(
                folder.path(), parse, logger, dialogs, box, [this] { ++ends; }, threads);
        return *controller;
    }

    test::TempDir folder;
    test::FakeParsingService service;
    DefaultHttpClient http;
    SettingsStore store;  // no file
    test::MemoryUserValues userValues;
    Preferences settings{store, userValues};
    ParseService parse{http, settings, test::TestIdentity(service.Endpoint())};
    SystemClock clock;
    Logger logger{clock};
    test::RecordingDialogs dialogs;
    MainWindow window;
    QtAnnouncementBox box{window.announcementEdit(), window.announcementHideLink()};
    // Atomic, because the callback may come from a background thread.
    std::atomic<int> ends{0};
    BackgroundThreads threads;
    // Declared last and so destroyed first, while the objects it was given still exist.
    std::unique_ptr<UpdateController> controller;
};

TEST_F(UpdateControllerTest, ChecksOnceInTheBackground) {
    service.Answer("update",
                   R"({"code":200,"msg":"新公告","data":{"new_ver":6.5,"force":"true"}})");
    std::atomic<int> digests = 0;
    const auto digest = [&] {
        ++digests;
        return std::string();
    };
    // The second Start must do nothing: one request, one digest and one dialog are expected below.
    Controller().Start(digest);
    Controller().Start(digest);

    ASSERT_TRUE(test::WaitUntil([&] { return ends.load() == 1; }));
    // Results are read once the controller is gone and the calls still queued have run.
    controller.reset();
    test::ProcessEvents();
    EXPECT_EQ(window.announcementEdit()->text().toStdString(), "新公告");
    EXPECT_EQ(service.Requests().size(), 1u);
    EXPECT_EQ(digests, 1);
    ASSERT_EQ(dialogs.Count(), 1u);
    EXPECT_EQ(dialogs.Last().caption, "检查更新");
}

TEST(EndProgramTest, AnotherThreadEndsTheProgramThroughItsShutdown) {
    test::TempDir root;
    test::RecordingDialogs dialogs;
    test::MemoryUserValues userValues;
    SystemClock clock;
    Application app(test::PortableStartup(root.path()), dialogs, userValues, clock);
    ASSERT_EQ(app.Start(), std::nullopt);

    // join() blocks the main thread, so EndProgram must return without waiting for it; the posted
    // work runs in ProcessEvents afterwards.
    std::thread([&] { app.EndProgram(); }).join();
    test::ProcessEvents();

    const std::string log = LocalToUtf8(test::ReadFile(app.logFilePath()));
    EXPECT_TRUE(log.ends_with("INFO] 程序退出\r\n")) << log;
}

}  // namespace
}  // namespace ferrodot
