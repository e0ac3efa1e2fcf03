/*
 * Checks what happens when the user plays a listed video: the program asks the service for the
 * mirror address of the selected part, then starts the player or opens the web player. A shell
 * script in the program's folder takes the player's place and writes its arguments to a file the
 * tests read. The fixture writes this script, the endpoint list and the ini before the first App()
 * or Window() call starts the program. Tests wait for a log line, a dialog or the arguments file,
 * since playing goes on after the menu action returns.
 */
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "build_settings.h"
#include "net/base64.h"
#include "net/text_encoding.h"
#include "net/url_encoding.h"
#include "playback/player_command.h"
#include "startup/application.h"
#include "support/fake_parsing_service.h"
#include "support/memory_user_values.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

namespace ferrodot {
namespace {

namespace fs = std::filesystem;

// The avid is a string here and comes back as the `av` value in the web player's address. There is
// no `api_msg`, and `part` 2 selects the second row.
const char* kTwoParts = R"({"code":200,"data":{"title":"作品","videos":2,"bangumi":false,
    "total":2,"part":2,"list":[{"name":"一","cid":11,"avid":"170001","bvid":"BV1a"},
    {"name":"二","cid":12,"avid":"170001","bvid":"BV1a"}]}})";
// Holds a space, quotes and Chinese characters on purpose: it reaches the player intact only if it
// is passed as one argument without a shell splitting it.
const char* kMirror = "http://mirror.test/第二部分 \"1\".mp4";

// A line end after the last line adds no empty entry, so a file with five lines gives five
// strings.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The real program with the fake service as its endpoint and a player stand-in in its folder
// that records its arguments and, when asked to, stays open until released.
class PlaybackWindowTest : public testing::Test {
  protected:
    PlaybackWindowTest() {
        for (const char* folder : {"program", "bin", "run", "work"})
            fs::create_directories(root / folder);
        for (const char* program : {"bin/wget", "bin/ffmpeg"}) WriteProgram(root / program, "");
        // The script writes one argument per line to args.part and then renames it, so a test that
        // sees `args` never reads a half-written file. It stays open as long as `hold` exists. It
        // sets its own PATH so that mv and sleep are found whatever environment it is started
        // with.
        WriteProgram(programFolder + "/ffplay",
                     "PATH=/usr/bin:/bin\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                         Work("args.part") + "\"\nmv \"" + Work("args.part") + "\" \"" +
                         Work("args") + "\"\nwhile [ -e \"" + Work("hold") +
                         "\" ]; do sleep 0.05; done\n");
        test::WriteFile(programFolder + "/apiList.txt", Base64Encode(service.Endpoint() + "\r\n"));
        test::WriteFile(programFolder + "/ferrodot.ini", Utf8ToLocal("[解析]\r\n当前接口=1\r\n"));
        // Requests with mirror=1 get the mirror address, all others the part list. One answer
        // function therefore serves both the parse and the play step.
        service.Answer("auto", [](const test::ServiceRequest& request) {
            if (request.Param("mirror") != "1")
                return test::FakeResponse{200, kTwoParts, "application/json"};
            return test::FakeResponse{
                200, R"({"code":200,"data":{"mirror":"http://mirror.test/第二部分 \"1\".mp4"}})",
                "application/json"};
        });
    }

    // Can also be called from a test body to put a different player in place of the recording one.
    static void WriteProgram(const std::string& path, const std::string& body) {
        test::WriteFile(path, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms::owner_all);
    }
    std::string Work(const std::string& name) const { return root / ("work/" + name); }

    // Starts the program on first use, so a test can still change files in its folder before that.
    Application& App() {
        if (!app) {
            StartupOptions options;
            options.folders = PortableFolders(programFolder);
            options.searchPath = {root / "bin"};
            options.instanceFolder = QString::fromStdString(root / "run");
            app = std::make_unique<Application>(options, dialogs, userValues, clock);
            EXPECT_EQ(app->Start(), std::nullopt);
        }
        return *app;
    }
    MainWindow& Window() { return App().window(); }

    // Parses a two-part link; the service points at part 2, which ends up selected.
    void ParseTwoParts() {
        Window().linkEdit()->setText(QString::fromUtf8("https://v.test/BV1a 二"));
        Window().parseButton()->click();
        // The selection appears with the parsed rows, so one selected row means the list is ready
        // to play from.
        ASSERT_TRUE(
            test::WaitUntil([&] { return Window().videoList()->selectedItems().size() == 1; }));
    }
    bool Logged(const char* text) {
        return Window().logEdit()->toPlainText().contains(QString::fromUtf8(text));
    }
    // Leaves out the parse requests, so the tests can count how often a mirror was asked for.
    std::vector<test::ServiceRequest> MirrorRequests() const {
        std::vector<test::ServiceRequest> mirror;
        for (const auto& request : service.Requests())
            if (request.Param("mirror") == "1") mirror.push_back(request);
        return mirror;
    }

    test::TempDir root;
    std::string programFolder = root / "program";
    test::FakeParsingService service;
    test::RecordingDialogs dialogs;
    test::MemoryUserValues userValues;
    test::FixedClock clock{2024, 5, 7, 9, 5, 3};
    // Last member, so it is destroyed first, while the service, dialogs, user values and clock it
    // uses still exist.
    std::unique_ptr<Application> app;
};

// The expected `url` is spelled out byte by byte instead of being built with UrlEncode: %68 is "h"
// and %74 is "t", so letters are encoded too.
TEST_F(PlaybackWindowTest, PlayStartsThePlayerWithTheSelectedPartsMirror) {
    ParseTwoParts();
    Window().menuPlayAction()->trigger();

    // The exit line comes after the script has finished, so its arguments file is complete.
    ASSERT_TRUE(test::WaitUntil([&] { return Logged("播放器已退出"); }));
    EXPECT_EQ(Lines(test::ReadFile(Work("args"))),
              (std::vector<std::string>{"-i", kMirror, "-window_title", kPlayerWindowTitle,
                                        "-hide_banner"}));
    const auto mirror = MirrorRequests();
    ASSERT_EQ(mirror.size(), 1u);
    EXPECT_EQ(mirror[0].Param("p"), "2");
    // The link the row was listed from, without the words pasted around it.
    EXPECT_EQ(mirror[0].Param("url"), "%68%74%74%70%73%3A%2F%2F%76%2E%74%65%73%74%2F%42%56%31%61");
    EXPECT_TRUE(dialogs.Records().empty());
}

TEST_F(PlaybackWindowTest, ARowOfTheSecondLinkPlaysThatLinksPart) {
    // Each link lists the same two parts, which gives four rows. Index 2 is the first part of the
    // second link, so `p` has to be 1 and not 3.
    Window().linkEdit()->setText(QStringLiteral("https://v.test/one https://v.test/two"));
    Window().parseButton()->click();
    QTreeWidget& list = *Window().videoList();
    ASSERT_TRUE(test::WaitUntil([&] { return list.topLevelItemCount() == 4; }));
    list.setCurrentItem(list.topLevelItem(2));
    Window().menuPlayAction()->trigger();

    ASSERT_TRUE(test::WaitUntil([&] { return Logged("播放器已退出"); }));
    const auto mirror = MirrorRequests();
    ASSERT_EQ(mirror.size(), 1u);
    EXPECT_EQ(mirror[0].Param("url"), UrlEncode("https://v.test/two"));
    EXPECT_EQ(mirror[0].Param("p"), "1");
}

TEST_F(PlaybackWindowTest, APlayerThatCouldNotPlayTellsWhyInTheLog) {
    // This player writes one line to its error output and ends; that line has to turn up in the
    // log as an error.
    WriteProgram(programFolder + "/ffplay",
                 "echo 'Could not initialize SDL - No available video device' >&2\n");
    ParseTwoParts();
    Window().menuPlayAction()->trigger();
    ASSERT_TRUE(test::WaitUntil([&] { return Logged("播放器已退出"); }));
    EXPECT_TRUE(Logged("ERROR] 播放器出错：Could not initialize SDL - No available video device"));
}

TEST_F(PlaybackWindowTest, BrowserModeOpensTheWebPlayer) {
    // App() starts the program here, so the setting is changed in the running program and must be
    // read when play is chosen.
    App().settings().WriteIni("通用", "使用浏览器播放视频", "真");
    ParseTwoParts();
    Window().menuPlayAction()->trigger();

    ASSERT_TRUE(test::WaitUntil([&] { return dialogs.Count() == 1; }));
    // In the query the mirror's space becomes "+", a quote becomes %22 and each Chinese character
    // its UTF-8 bytes, 第 being %E7%AC%AC.
    EXPECT_EQ(dialogs.Last().kind, test::RecordedDialog::Kind::OpenInBrowser);
    EXPECT_EQ(dialogs.Last().text,
              std::string(build::kPlayerPage) +
                  "?url=http%3A%2F%2Fmirror.test%2F%E7%AC%AC%E4%BA%8C%E9%83%A8%E5%88%86+%221%22.mp4"
                  "&av=170001");
    // No arguments file means the player was not started as well.
    EXPECT_FALSE(fs::exists(Work("args")));
}

// Changes the selection after parsing, first to none and then to both rows. Each case ends in its
// own message before a mirror is requested.
TEST_F(PlaybackWindowTest, TheSelectionIsReadWhenPlayIsChosen) {
    ParseTwoParts();
    Window().videoList()->clearSelection();
    Window().menuPlayAction()->trigger();
    ASSERT_TRUE(test::WaitUntil([&] { return dialogs.Count() == 1; }));
    EXPECT_EQ(dialogs.Last().text, "你没有选中视频！");

    Window().videoList()->selectAll();
    Window().menuPlayAction()->trigger();
    ASSERT_TRUE(test::WaitUntil([&] { return dialogs.Count() == 2; }));
    EXPECT_EQ(dialogs.Last().text, "你选中了多个视频？这怎么播");
    EXPECT_TRUE(MirrorRequests().empty());
}

TEST_F(PlaybackWindowTest, ClosingDoesNotWaitForAnOpenPlayer) {
    // Must exist before the player starts, or the script would run straight through and nothing
    // would be left open.
    test::WriteFile(Work("hold"), "");
    ParseTwoParts();
    Window().menuPlayAction()->trigger();
    // The arguments file shows that the script is running and about to wait on `hold`.
    ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(Work("args")); }));

    app.reset();  // returns although the player is still open

    // Lets the script end. Only this line removes `hold`, so a shutdown that waited for the player
    // would hang on the line before.
    fs::remove(Work("hold"));
}

}  // namespace
}  // namespace ferrodot
