/*
 * Starts the application inside the test process, with temporary folders, a fixed clock and
 * recorded dialogs, and checks what each start-up step leaves in the log, window and files. The
 * fixture's fields are the inputs: the first App() call builds the application from them, so a
 * test sets them before that call and its hooks between that call and Start. Start returns nothing
 * when the program is to go on and an exit code when it is to end. Parameterised tests reuse the
 * fixture for the missing FFmpeg, the switches and the skin setting.
 */
#include "startup/application.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "app/client_identity.h"
#include "app/file_digest.h"
#include "net/text_encoding.h"
#include "service_client/parse_service.h"
#include "support/memory_user_values.h"
#include "support/recording_dialogs.h"
#include "support/refused_files.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/os_name.h"
#include "ui/ui_fixture.h"
#include "update/version_check.h"

namespace ferrodot {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFfmpegQuestion =
    "FFmpeg 为运行本程序的必要组件，为保证程序正常运行，将开始下载 FFmpeg 二进制文件，是否继续？";
// Follows from the fixture's clock: the date is written without leading zeros, the time with them,
// and underscores stand in for the colons.
constexpr const char* kLogName = "2024-5-7 09_05_03.log";

void WriteProgram(const std::string& path, const std::string& bytes) {
    test::WriteFile(path, bytes);
    // Adds the execute bit, which a file written as plain data lacks.
    fs::permissions(path, fs::perms::owner_all);
}

// A start of the program in an empty program folder, with wget and ffmpeg in a folder of the
// search path unless a test says otherwise.
class StartupTest : public testing::Test {
  protected:
    StartupTest() {
        fs::create_directories(root / "program");
        fs::create_directories(root / "bin");
        fs::create_directories(root / "run");
        WriteProgram(root / "bin/wget", "#!/bin/sh\n");
        WriteProgram(root / "bin/ffmpeg", "#!/bin/sh\n# ffmpeg\n");
    }

    // Builds the application once and returns that same one afterwards. The options are filled in
    // at that moment, so changing a field later does not reach them.
    Application& App() {
        if (!app) {
            StartupOptions options;
            options.builtInService = builtInService;
            // Tied to the built-in service: the other tests start without an update check.
            options.checkForUpdates = builtInService;
            options.folders = PortableFolders(programFolder);
            // The first folder is never created, so each lookup has to pass over a missing folder
            // before it reaches bin.
            options.searchPath = {root / "empty", root / "bin"};
            options.arguments = arguments;
            options.instanceFolder = QString::fromStdString(root / "run");
            options.ffmpegComponent = ffmpegComponent;
            options.childrenGuarded = childrenGuarded;
            // An empty function is not passed on, which leaves the default of the options in
            // place.
            if (fileDigest) options.fileDigest = fileDigest;
            app = std::make_unique<Application>(options, dialogs, userValues, clock);
        }
        return *app;
    }

    // Splits the log at line feeds, drops the carriage return before each and converts the text to
    // UTF-8 for comparison with the literals.
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        std::istringstream file(test::ReadFile(programFolder + "/logs/" + kLogName));
        for (std::string line; std::getline(file, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(LocalToUtf8(line));
        }
        return lines;
    }

    test::TempDir root;
    // Built from root, so it has to stay declared after it.
    std::string programFolder = root / "program";
    std::vector<std::string> arguments;
    bool builtInService = false;
    bool childrenGuarded = true;
    // Nothing listens on port 1 of the loopback host: a download fails at once.
    ComponentSource ffmpegComponent{"http://127.0.0.1:1/ffmpeg",
                                    "0123456789abcdef0123456789abcdef"};
    test::RecordingDialogs dialogs;
    test::MemoryUserValues userValues;
    // Never advances, so every log line carries the stamp 09:05:03 and can be compared whole.
    test::FixedClock clock{2024, 5, 7, 9, 5, 3};
    std::function<std::optional<std::string>(const std::string&)> fileDigest;
    // Declared last and so destroyed first, while the dialogs, user values and clock handed to it
    // still exist.
    std::unique_ptr<Application> app;
};

TEST_F(StartupTest, FirstStartInAnEmptyFolder) {
    ASSERT_EQ(App().Start(), std::nullopt);

    EXPECT_TRUE(fs::is_directory(programFolder + "/logs"));
    EXPECT_TRUE(fs::is_regular_file(programFolder + "/logs/" + kLogName));
    EXPECT_EQ(App().logFilePath(), programFolder + "/logs/" + kLogName);
    EXPECT_EQ(dialogs.Count(), 0u);
    EXPECT_EQ(App().wgetPath(), root / "bin/wget");
    // Both programs come from the second search folder, as the program folder has no copy of its
    // own.
    EXPECT_EQ(App().ffmpegPath(), root / "bin/ffmpeg");
    EXPECT_FALSE(fs::exists(programFolder + "/wget"));  // looked up, never written

    const std::string os = OsNameText();
    EXPECT_EQ(App().versionText(), "6.4");
    EXPECT_EQ(App().window().windowTitle().toStdString(), "Ferrodot SE v6.4 " + os);
    EXPECT_EQ(App().window().bottomLabel()->text(), "Ferrodot SE Ver: 6.4");
    EXPECT_EQ(App().userAgent(), "Ferrodot/6.4 (" + os + ")");
    EXPECT_TRUE(App().window().queueClock()->isActive());
    EXPECT_EQ(App().window().queueClock()->interval(), 750);
    EXPECT_EQ(App().window().saveFolderEdit()->text().toStdString(), programFolder);
    EXPECT_TRUE(App().skinApplied());

    const std::vector<std::string> lines = LogLines();
    // Only the first two lines are fixed here; what follows them may change without failing the
    // test. The size check keeps the indexing within range.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[09:05:03 INFO] 正在读取接口列表...");
    EXPECT_EQ(lines[1], "[09:05:03 INFO] 正在读取配置文件...");
}

TEST_F(StartupTest, WithoutTheChildGuardStartUpWarnsAndGoesOn) {
    childrenGuarded = false;
    ASSERT_EQ(App().Start(), std::nullopt);
    const std::vector<std::string> lines = LogLines();
    ASSERT_FALSE(lines.empty());
    // The warning is the very first line, ahead of the one about reading the endpoint list.
    EXPECT_EQ(lines[0],
              "[09:05:03 WARN] "
              "子进程守护未能启动，程序意外结束时正在运行的下载和合并可能不会随之结束");
    EXPECT_TRUE(App().window().queueClock()->isActive());
}

TEST_F(StartupTest, StaleTemporaryFilesOfOurWritesAreRemoved) {
    // These names are a dot, the name of a file the program keeps, another dot and six letters or
    // digits. Each kept name misses one part of that: the ending has four characters, the middle
    // name is a foreign one, or it is the real file itself.
    const std::vector<std::string> stale = {".ferrodot.ini.Ab12Cd", ".apiList.txt.x9Y8z7",
                                            ".ferrodotList.txt.QWERTY"};
    const std::vector<std::string> kept = {".ferrodot.ini.keep", ".notes.txt.Ab12Cd",
                                           "ferrodot.ini"};
    for (const std::string& name : stale) test::WriteFile(programFolder + "/" + name, "half");
    for (const std::string& name : kept) test::WriteFile(programFolder + "/" + name, "");
    // All files get the same age, so the names alone decide which ones go. A file just written
    // could still belong to a write in progress.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    for (const auto& entry : fs::directory_iterator(programFolder)) fs::last_write_time(entry, old);

    ASSERT_EQ(App().Start(), std::nullopt);
    for (const std::string& name : stale)
        EXPECT_FALSE(fs::exists(programFolder + "/" + name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(programFolder + "/" + name)) << name;
}

// Kept files that are FIFOs neither hold up the start (nor a signal's end of it) nor are
// written on the way out; each is said in the log.
TEST_F(StartupTest, KeptFilesThatAreFifosAreSaidAndLeftAsTheyAre) {
    const std::vector<std::string> names = {"ferrodot.ini",        "apiList.txt",
                                            "ferrodotList.txt",    "taskQueue.json",
                                            "ferrodotArchive.txt", "ferrodotListArchive.txt"};
    for (const std::string& name : names) {
        test::MakeRefused(programFolder + "/" + name, test::RefusedKind::Fifo, 0);
    }
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain read of one of
    // these files would keep this call from returning.
    ASSERT_EQ(App().Start(), std::nullopt);
    App().Shutdown();

    const std::vector<std::string> lines = LogLines();
    const auto said = [&](const std::string& what, const std::string& name) {
        const std::string line = "[09:05:03 WARN] " + what + " " + programFolder + "/" + name +
                                 " 不是普通文件或过大，未读取也不会改写";
        // The line may go on after this text, hence the prefix match. The count must be exactly
        // one: a warning said twice fails as well.
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.starts_with(line); }) == 1;
    };
    EXPECT_TRUE(said("配置文件", "ferrodot.ini"));
    EXPECT_TRUE(said("接口列表文件", "apiList.txt"));
    EXPECT_TRUE(said("任务列表文件", "ferrodotList.txt"));
    EXPECT_TRUE(said("任务队列文件", "taskQueue.json"));
    // The two archive files have no warning checked above, but they too must still be FIFOs,
    // neither replaced nor removed.
    for (const std::string& name : names)
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(programFolder + "/" + name))) << name;
}

// A build without a default endpoint answers with a service of its own, on loopback at a path
// nobody else knows; the first start then has nothing to report.
TEST_F(StartupTest, BuiltInServiceIsTheDefaultEndpointAndAnswersTheUpdateCheck) {
    builtInService = true;
    ASSERT_EQ(App().Start(), std::nullopt);
    const std::string endpoint = App().builtInEndpoint();
    // http://127.0.0.1:PORT/TOKEN/api/ with a port of digits and a token of 32 hex digits.
    const std::string prefix = "http://127.0.0.1:";
    // The search starts behind the prefix of 17 characters. With a port of four digits the slash
    // is found at 21, so the port is the 4 characters from 17 on and the rest begins at 22.
    const std::size_t slash = endpoint.find('/', prefix.size());
    ASSERT_TRUE(endpoint.starts_with(prefix) && slash != std::string::npos) << endpoint;
    const std::string port = endpoint.substr(prefix.size(), slash - prefix.size());
    const std::string rest = endpoint.substr(slash + 1);
    EXPECT_FALSE(port.empty()) << endpoint;
    EXPECT_EQ(port.find_first_not_of("0123456789"), std::string::npos) << endpoint;
    // 32 digits of the token and the 5 characters of "/api/". Checked before the parts are cut
    // out, so that both cuts lie within the text.
    ASSERT_EQ(rest.size(), 32u + 5u) << endpoint;
    EXPECT_EQ(rest.substr(0, 32).find_first_not_of("0123456789abcdef"), std::string::npos)
        << endpoint;
    EXPECT_EQ(rest.substr(32), "/api/") << endpoint;
    EXPECT_EQ(App().service().Identity().builtInEndpoint, endpoint);
    EXPECT_EQ(App().preferences().DefaultEndpoint(), endpoint);
    EXPECT_EQ(App().preferences().CurrentEndpoint(), endpoint);

    const TypedAnswer<VersionInfo> update = App().service().UpdateInfo();
    ASSERT_TRUE(update.Ok());
    EXPECT_EQ(update.Message(), "");
    // The service names a version no newer than the program's own, so the update check has nothing
    // to offer and no box appears.
    EXPECT_FALSE(IsNewerVersion(static_cast<float>(update.data.newVersion), kClientVersion));
    app.reset();  // waits for the update check of the start
    EXPECT_EQ(dialogs.Count(), 0u);
    // Read after the application is gone, when no thread of it can add another line.
    for (const std::string& line : LogLines()) EXPECT_EQ(line.find("ERROR"), std::string::npos);
}

TEST_F(StartupTest, FfmpegDigestIsTakenFromTheProgramFolderFirst) {
    // The copy in bin remains and has other contents, so the digest shows which file was read,
    // apart from the path.
    WriteProgram(programFolder + "/ffmpeg", "");
    ASSERT_EQ(App().Start(), std::nullopt);
    EXPECT_EQ(App().ffmpegPath(), programFolder + "/ffmpeg");
    EXPECT_EQ(App().ffmpegDigest(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(StartupTest, FfmpegDigestOfTheSystemCopy) {
    // Replaces the stub's contents with "abc", whose MD5 is a published test value.
    test::WriteFile(root / "bin/ffmpeg", "abc");
    ASSERT_EQ(App().Start(), std::nullopt);
    EXPECT_EQ(App().ffmpegDigest(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(StartupTest, TheFfmpegDigestIsTakenWithoutHoldingUpStartUp) {
    std::atomic<bool> startReturned = false;
    std::atomic<bool> startWasDone = false;
    std::thread::id digestThread;
    // Stands for a large file on a slow disk: the digest waits until start-up has returned.
    fileDigest = [&](const std::string& path) {
        digestThread = std::this_thread::get_id();
        // Waits at most 1000 times 10 ms. If Start did wait for the digest, this gives up after
        // about 10 seconds with startWasDone false, and the test fails instead of hanging.
        for (int i = 0; i < 1000 && !startReturned; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        startWasDone = startReturned.load();
        return FileMd5Hex(path);
    };
    test::WriteFile(root / "bin/ffmpeg", "abc");
    ASSERT_EQ(App().Start(), std::nullopt);
    startReturned = true;
    // Has to wait for the digest thread's result. Only after that are startWasDone and the plain
    // digestThread read, so the thread has finished writing them.
    EXPECT_EQ(App().ffmpegDigest(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(startWasDone) << "start-up waited for the digest";
    EXPECT_NE(digestThread, std::this_thread::get_id());
}

struct FfmpegMissingCase {
    const char* name;
    bool digestBuiltIn;
    DialogAnswer answer;
    // What Start must return; in all these cases the program ends instead of going on.
    int exitCode;
    std::vector<std::string> boxes;
    std::vector<std::string> logEnds;  // the log lines without their time stamps
};

class FfmpegMissing : public StartupTest, public testing::WithParamInterface<FfmpegMissingCase> {};

TEST_P(FfmpegMissing, EndsBeforeTheSettingsUnlessInstalled) {
    fs::remove(root / "bin/ffmpeg");
    // Without a digest the build offers no download. Cleared before the first App() call, which
    // copies the component into the options.
    if (!GetParam().digestBuiltIn) ffmpegComponent.md5.clear();
    // Queued beforehand, because the question is asked inside Start.
    dialogs.QueueAnswer(GetParam().answer);
    EXPECT_EQ(App().Start(), GetParam().exitCode);

    std::vector<std::string> boxes;
    for (const auto& record : dialogs.Records()) boxes.push_back(record.text);
    EXPECT_EQ(boxes, GetParam().boxes);
    EXPECT_EQ(dialogs.Records().front().caption, "运行环境检查");
    EXPECT_TRUE(fs::is_regular_file(programFolder + "/logs/" + kLogName));
    // The start ended before the settings were loaded, so no settings file was written either.
    EXPECT_FALSE(fs::exists(programFolder + "/ferrodot.ini"));
    EXPECT_FALSE(fs::exists(programFolder + "/ffmpeg"));
    EXPECT_TRUE(App().window().saveFolderEdit()->text().isEmpty());  // nothing loaded
    EXPECT_FALSE(App().window().queueClock()->isActive());

    app.reset();  // closes the log
    std::vector<std::string> ends;
    // Cuts after the first space, which follows the time: "[09:05:03 INFO] 开始更新 ffmpeg" becomes
    // "INFO] 开始更新 ffmpeg".
    for (const std::string& line : LogLines()) ends.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(ends, GetParam().logEnds);
}

const std::string kNoFfmpegDownload =
    "未找到 FFmpeg。FFmpeg 为运行本程序的必要组件，请先用系统的软件包管理器安装 "
    "FFmpeg（例如：sudo apt install ffmpeg），然后重新启动本程序。";

// Declining ends with 0 and leaves the log without lines. Accepting leads to a refused connection
// and ends with 1 after a second box. Without a digest there is one notice instead of a question,
// and the end is again 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, FfmpegMissing,
    testing::Values(FfmpegMissingCase{"No", true, DialogAnswer::No, 0, {kFfmpegQuestion}, {}},
                    FfmpegMissingCase{
                        "YesButTheDownloadFails",
                        true,
                        DialogAnswer::Yes,
                        1,
                        {kFfmpegQuestion, "下载组件失败！"},
                        {"INFO] 开始更新 ffmpeg", "ERROR] 下载组件失败，更新未完成！"}},
                    FfmpegMissingCase{"NoDigestInThisBuild",
                                      false,
                                      DialogAnswer::Yes,
                                      0,
                                      {kNoFfmpegDownload},
                                      {"ERROR] 未找到 FFmpeg，此版本不提供 FFmpeg 的下载"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(StartupTest, FfmpegDownloadHookInstallsIntoTheProgramFolder) {
    fs::remove(root / "bin/ffmpeg");
    // Stands in for the download and must be set before Start. The file appears only while the
    // hook runs, so the path checked below has to be determined after it.
    App().hooks().installFfmpeg = [this] {
        WriteProgram(programFolder + "/ffmpeg", "downloaded");
        return FfmpegInstall::Installed;
    };
    ASSERT_EQ(App().Start(), std::nullopt);
    EXPECT_EQ(App().ffmpegPath(), programFolder + "/ffmpeg");
}

TEST_F(StartupTest, LogFileThatCannotBeCreatedIsReportedAndStartGoesOn) {
    // A plain file takes the folder's name, so neither the folder nor a log inside it can be
    // created.
    test::WriteFile(programFolder + "/logs", "a file where the folder should be");
    ASSERT_EQ(App().Start(), std::nullopt);
    ASSERT_EQ(dialogs.Count(), 1u);
    const test::RecordedDialog shown = dialogs.Last();
    const std::string prefix = "创建日志文件失败！错误码: ";
    ASSERT_EQ(shown.text.rfind(prefix, 0), 0u) << shown.text;
    // The text after the prefix has to begin with a number, since stoi throws otherwise.
    EXPECT_GT(std::stoi(shown.text.substr(prefix.size())), 1);
    EXPECT_EQ(shown.caption, "日志文件");
    EXPECT_EQ(shown.icon, DialogIcon::Warning);
    EXPECT_TRUE(App().window().queueClock()->isActive());
    // Without a file the lines still reach the log box in the window.
    EXPECT_NE(
        App().window().logEdit()->toPlainText().indexOf(QString::fromUtf8("正在读取配置文件")), -1);
}

TEST_F(StartupTest, HooksRunAtTheirPlaceInTheSequence) {
    // The stored 1 matches the entry that the first hook adds with the value 1, not the default
    // entry with -1.
    test::WriteFile(programFolder + "/ferrodot.ini", Utf8ToLocal("[解析]\r\n当前接口=1\r\n"));
    arguments = {"-a"};
    std::vector<std::string> calls;
    Application& application = App();
    StartupHooks& hooks = application.hooks();
    hooks.loadEndpointList = [&] {
        calls.push_back("endpoints");
        // The save folder is filled in from the settings, so an empty field shows that they are
        // not loaded yet. The endpoints have to be there first, or the stored choice would have
        // nothing to select.
        EXPECT_TRUE(application.window().saveFolderEdit()->text().isEmpty());
        application.window().endpointBox()->addItem(QString::fromUtf8("默认接口"), -1);
        application.window().endpointBox()->addItem("https://mine.invalid/", 1);
    };
    hooks.loadAutoTaskList = [&] {
        calls.push_back("autoTasks");
        // By now the settings are loaded and the stored endpoint is the current one.
        EXPECT_EQ(application.preferences().CurrentEndpoint(), "https://mine.invalid/");
    };
    hooks.resetTaskCounters = [&] { calls.push_back("counters"); };
    hooks.runUpdateCheck = [&] {
        calls.push_back("update");
        // The queue clock must not run until the update check has been started.
        EXPECT_FALSE(application.window().queueClock()->isActive());
    };
    hooks.startAutoTaskRun = [&] { calls.push_back("autoTaskRun"); };
    ASSERT_EQ(application.Start(), std::nullopt);
    // Comparing the whole list checks the order and also that each hook ran exactly once.
    EXPECT_EQ(calls, (std::vector<std::string>{"endpoints", "autoTasks", "counters", "update",
                                               "autoTaskRun"}));
}

struct SwitchCase {
    std::vector<std::string> arguments;
    bool autoExit;
    int autoTaskRuns;
};

class CommandLine : public StartupTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(CommandLine, SwitchesActInOrder) {
    arguments = GetParam().arguments;
    int runs = 0;
    App().hooks().startAutoTaskRun = [&] {
        ++runs;
        // When -a comes first, its run starts before a following -e is handled, so the box is
        // still unchecked. With -e first the box is already checked, which is why that case is
        // left out.
        EXPECT_FALSE(App().window().autoExitBox()->isChecked() && GetParam().arguments[0] == "-a");
    };
    ASSERT_EQ(App().Start(), std::nullopt);
    EXPECT_EQ(App().window().autoExitBox()->isChecked(), GetParam().autoExit);
    EXPECT_EQ(App().preferences().Options().autoExit, GetParam().autoExit);
    EXPECT_EQ(runs, GetParam().autoTaskRuns);
}

// Switches are not merged: -a given twice starts two runs. The last case shows that other letter
// case, a slash or joined letters match no switch and are passed over without an error.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    testing::Values(SwitchCase{{"-e"}, true, 0}, SwitchCase{{"--autoExit"}, true, 0},
                    SwitchCase{{"-a"}, false, 1}, SwitchCase{{"--autoTask"}, false, 1},
                    SwitchCase{{"-a", "-e"}, true, 1}, SwitchCase{{"-e", "-a"}, true, 1},
                    SwitchCase{{"-a", "-a"}, false, 2},
                    SwitchCase{{"--AUTOTASK", "-A", "/a", "-E", "--autoexit", "-ae"}, false, 0}));

struct SkinCase {
    const char* stored;  // nullptr: no key
    bool applied;
};

class SkinStep : public StartupTest, public testing::WithParamInterface<SkinCase> {};

TEST_P(SkinStep, OnlyTheExactTruthWordLoadsTheSkin) {
    // With nullptr no settings file is written at all, and the skin is loaded by default. An empty
    // text writes the key without a value, which counts as not true: a missing key and an empty
    // one differ.
    if (GetParam().stored != nullptr) {
        test::WriteFile(
            programFolder + "/ferrodot.ini",
            Utf8ToLocal(std::string("[界面]\r\n加载皮肤=") + GetParam().stored + "\r\n"));
    }
    ASSERT_EQ(App().Start(), std::nullopt);
    EXPECT_EQ(App().skinApplied(), GetParam().applied);
}

INSTANTIATE_TEST_SUITE_P(Values, SkinStep,
                         testing::Values(SkinCase{nullptr, true}, SkinCase{"真", true},
                                         SkinCase{"假", false}, SkinCase{"1", false},
                                         SkinCase{"", false}));

TEST_F(StartupTest, ClosingTheWindowSavesAndEndsTheLog) {
    // Starts at 1 so that the 0 read at the end is a real change.
    userValues.WriteAutoTask(1);
    ASSERT_EQ(App().Start(), std::nullopt);
    App().window().show();
    App().window().saveFolderEdit()->setText("/typed/by/hand");
    App().preferences().SetAdvancedMode(false);
    // Closing the window is enough to save the settings and write the last log line; Shutdown has
    // not been called yet.
    App().window().close();

    const std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "[09:05:03 INFO] 正在保存配置文件...");
    EXPECT_EQ(lines.back(), "[09:05:03 INFO] 程序退出");
    const std::string ini = LocalToUtf8(test::ReadFile(programFolder + "/ferrodot.ini"));
    EXPECT_NE(ini.find("目录=/typed/by/hand"), std::string::npos);
    EXPECT_NE(ini.find("获取直链=假"), std::string::npos);
    // The test never sets this value: closing writes the whole set of settings, not just the
    // changed ones.
    EXPECT_NE(ini.find("最小文件大小=128"), std::string::npos);
    EXPECT_EQ(userValues.ReadAutoTask(), 0u);

    // The file is closed: later lines reach the log box only, and a second shutdown is a no-op.
    App().logger().WriteLog("later");
    App().Shutdown();
    // The same number of lines shows two things: the late line did not reach the file, and the
    // second shutdown did not log its end again.
    EXPECT_EQ(LogLines().size(), lines.size());
    EXPECT_TRUE(App().window().logEdit()->toPlainText().endsWith("later"));
}

TEST_F(StartupTest, ASecondApplicationInTheSameSessionEndsAtOnce) {
    ASSERT_EQ(App().Start(), std::nullopt);
    test::TempDir otherFolder;
    StartupOptions options;
    options.folders = PortableFolders(otherFolder.path());
    // The program folders differ and only this folder is shared, so it decides that the second
    // application counts as another copy.
    options.instanceFolder = QString::fromStdString(root / "run");
    test::RecordingDialogs otherDialogs;
    Application second(options, otherDialogs, userValues, clock);
    // An end with 0, so not an error. It comes before the log folder is created and before any box
    // is shown.
    EXPECT_EQ(second.Start(), 0);
    EXPECT_FALSE(fs::exists(otherFolder / "logs"));
    EXPECT_EQ(otherDialogs.Count(), 0u);
}

// Two programs in one process (tests do this) each stop their own threads, every time.
TEST_F(StartupTest, TwoApplicationsStartedAndStoppedInALoopAlwaysEnd) {
    // Repeated because a fault in the order in which threads stop may show only now and then. Each
    // round has a fresh folder, so nothing left by the round before can decide its outcome.
    for (int round = 0; round < 200; ++round) {
        test::TempDir otherFolder;
        StartupOptions options;
        options.folders = PortableFolders(otherFolder.path());
        options.searchPath = {root / "bin"};
        options.instanceFolder = QString::fromStdString(otherFolder.path());
        test::RecordingDialogs otherDialogs;
        Application first(options, otherDialogs, userValues, clock);
        ASSERT_EQ(first.Start(), std::nullopt) << round;
        // Uses the same options and so meets the first one's guard. It is destroyed before the
        // first, so an application that never got going is taken down while the other still runs.
        Application second(options, otherDialogs, userValues, clock);
        ASSERT_EQ(second.Start(), 0) << round;
    }
}

}  // namespace
}  // namespace ferrodot
