/*
 * Runs the component updater against local servers and checks what each outcome leaves behind. A
 * download arrives in the temporary folder, is compared with its MD5 if one is given, and is then
 * moved over the file in the program folder. On failure the old file must stay as it was, the log
 * and one warning must say why, and no partial file may remain in either folder. The later tests
 * cover how the file is replaced, redirects and a temporary folder on another file system.
 */
#include "update/component_updater.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/clock.h"
#include "app/logger.h"
#include "support/fake_http_server.h"
#include "support/log_lines.h"
#include "support/recording_dialogs.h"
#include "support/scoped_env.h"
#include "support/self_signed.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPayload = "component bytes v2\n";
// The MD5 of kPayload; the two have to change together.
constexpr const char* kPayloadMd5 = "2ddef5226d4197922a9e1a73859f772a";
constexpr const char* kOldBytes = "old component\n";

// The order of names is unspecified, which does not matter here because the results are compared
// with one name or with none.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

class ComponentUpdaterTest : public ::testing::Test {
  protected:
    ComponentUpdaterTest() {
        logger.SetSink(&log);
        server.On("GET", "/c/ffplay",
                  test::FakeResponse{200, kPayload, "application/octet-stream"});
    }

    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }
    std::string Target() const { return folder / "ffplay"; }

    // The program folder and the temporary folder are kept apart, so that a leftover can be found
    // in each of them.
    test::TempDir folder;
    test::TempDir tmp;
    test::ScopedEnv tmpdir{"TMPDIR", tmp.path()};
    // Keeps requests to the fake server from going through a proxy that the environment may name.
    test::ScopedEnv noProxy{"no_proxy", "127.0.0.1,localhost"};
    test::FakeHttpServer server;
    SystemClock clock;
    Logger logger{clock};
    test::LogLines log;
    test::RecordingDialogs dialogs;
    ComponentUpdater updater{folder.path(), logger, dialogs};
};

struct InstallCase {
    const char* name;
    // Neither nullopt nor an empty text asks for a check.
    std::optional<std::string> checksum;
    bool oldFilePresent;
};

class ComponentInstallTest : public ComponentUpdaterTest,
                             public ::testing::WithParamInterface<InstallCase> {};

TEST_P(ComponentInstallTest, PutsTheDownloadInPlaceAsAnExecutable) {
    if (GetParam().oldFilePresent) test::WriteFile(Target(), kOldBytes);

    ASSERT_TRUE(updater.DownloadComponent("ffplay", Url("/c/ffplay"), GetParam().checksum));

    EXPECT_EQ(test::ReadFile(Target()), kPayload);
    // 0111 stands for the execute bits of user, group and others; all three must be set.
    struct stat info {};
    ASSERT_EQ(stat(Target().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0111, 0111);
    EXPECT_EQ(dialogs.Count(), 0u);
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{"INFO] 开始更新 ffplay", "INFO] 组件 ffplay 更新成功！"}));
    // The program folder holds the component alone, so no partial or backup copy was left beside
    // it.
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"ffplay"});
    EXPECT_TRUE(FilesIn(tmp.path()).empty());
    // More than one request is allowed, as long as all ask for the same path and the last one is a
    // GET.
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().method, "GET");
    for (const auto& request : requests) EXPECT_EQ(request.path, "/c/ffplay");
}

// The checksum is given in lower and in upper case, because the comparison must ignore case; an
// old file is present in two of the four cases.
INSTANTIATE_TEST_SUITE_P(Checksums, ComponentInstallTest,
                         ::testing::Values(InstallCase{"LowerCaseReplacesOldFile", kPayloadMd5,
                                                       true},
                                           InstallCase{"UpperCaseIntoEmptyFolder",
                                                       "2DDEF5226D4197922A9E1A73859F772A", false},
                                           InstallCase{"None", std::nullopt, true},
                                           InstallCase{"EmptyTextIsNone", std::string(), false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The log line and the dialog text are separate fields because their wording differs.
struct FailureCase {
    const char* name;
    const char* address;  // a path is below the fake server
    std::optional<std::string> checksum;
    const char* logLine;
    const char* message;
};

class ComponentFailureTest : public ComponentUpdaterTest,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ComponentFailureTest, LeavesTheOldFileAndSaysWhy) {
    const FailureCase& c = GetParam();
    test::WriteFile(Target(), kOldBytes);
    // Only a path is put behind the server's address. "--execute=x" goes in unchanged, since it
    // would read as an option on a command line and has to be refused as an address.
    const std::string address = c.address[0] == '/' ? Url(c.address) : c.address;

    EXPECT_FALSE(updater.DownloadComponent("ffplay", address, c.checksum));

    EXPECT_EQ(test::ReadFile(Target()), kOldBytes);
    // Only the last line is compared, as other lines may come before the error.
    EXPECT_EQ(log.Messages().back(), std::string("ERROR] ") + c.logLine);
    ASSERT_EQ(dialogs.Count(), 1u);
    const test::RecordedDialog shown = dialogs.Last();
    EXPECT_EQ(shown.text, c.message);
    EXPECT_EQ(shown.caption, "组件更新");
    EXPECT_EQ(shown.icon, DialogIcon::Warning);
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"ffplay"});
    EXPECT_TRUE(FilesIn(tmp.path()).empty());
}

// The wrong checksum has the proper 32 hex digits, so that case fails at the comparison and not
// because of its form.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComponentFailureTest,
    ::testing::Values(FailureCase{"WrongChecksum", "/c/ffplay", "0123456789abcdef0123456789abcdef",
                                  "下载文件校验失败，更新未完成！", "下载文件校验失败！"},
                      FailureCase{"MissingOnServer", "/c/none", std::nullopt,
                                  "下载组件失败，更新未完成！", "下载组件失败！"},
                      FailureCase{"PlainHttpElsewhere", "http://components.example/ffplay",
                                  std::nullopt, "组件下载地址不可信，更新未完成！",
                                  "组件下载地址不可信！"},
                      FailureCase{"NotAnAddress", "--execute=x", std::nullopt,
                                  "组件下载地址不可信，更新未完成！", "组件下载地址不可信！"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComponentUpdaterTest, WithoutWgetNothingChanges) {
    fs::create_directory(folder / "bin");
    // PATH names an empty folder for the length of this test, so wget cannot be found.
    test::ScopedEnv path("PATH", folder / "bin");
    test::WriteFile(Target(), kOldBytes);

    EXPECT_FALSE(updater.DownloadComponent("ffplay", Url("/c/ffplay"), kPayloadMd5));

    EXPECT_EQ(test::ReadFile(Target()), kOldBytes);
    // The start is logged before the launch fails, and the request count of 0 shows that nothing
    // was fetched in another way.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"INFO] 开始更新 ffplay",
                                                        "ERROR] 启动下载失败，更新未完成！"}));
    EXPECT_EQ(dialogs.Last().text, "启动下载失败，更新未完成！");
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_TRUE(FilesIn(tmp.path()).empty());
}

// A file cannot be renamed over a folder, so download and checksum succeed and only the last step
// fails. The folder and its content must survive, and the downloaded file must be cleaned up.
TEST_F(ComponentUpdaterTest, AFolderInTheWayFailsTheMoveAndStaysUntouched) {
    fs::create_directory(Target());
    test::WriteFile(Target() + "/inside", "x");

    EXPECT_FALSE(updater.DownloadComponent("ffplay", Url("/c/ffplay"), kPayloadMd5));

    EXPECT_EQ(log.Messages().back(), "ERROR] 移动文件失败，组件更新未完成！");
    EXPECT_EQ(dialogs.Last().text, "移动文件失败！");
    EXPECT_EQ(test::ReadFile(Target() + "/inside"), "x");
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"ffplay"});
    EXPECT_TRUE(FilesIn(tmp.path()).empty());
}

// What happened to names in a folder, as the kernel reports it.
class FolderWatch {
  public:
    // IN_NONBLOCK lets Events() stop once the queue is empty instead of waiting for the next
    // change. Only changes made after construction are reported, so the old file has to be written
    // before.
    explicit FolderWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(fd_, folder.c_str(), IN_DELETE | IN_MOVED_TO);
    }
    ~FolderWatch() { close(fd_); }
    // "deleted <name>" and "moved to <name>", in order.
    std::vector<std::string> Events() {
        std::vector<std::string> events;
        // Aligned because the bytes are read in place as inotify_event; one read can return
        // several events.
        alignas(inotify_event) char buffer[4096];
        ssize_t n = 0;
        // Ends at 0 or at -1, which a non-blocking descriptor gives when nothing is left to read.
        while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // The name is padded with null bytes up to len, and building the string from a
                // char pointer stops at the first of them.
                const std::string name = event->len > 0 ? event->name : "";
                events.push_back(((event->mask & IN_DELETE) ? "deleted " : "moved to ") + name);
                // Events vary in size: the fixed header is followed by len bytes of name, so the
                // next one starts after both.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return events;
    }

  private:
    int fd_;
};

// A rename over an existing file is reported as one "moved to" and no "deleted". Deleting first
// would leave a moment without the component, and a failure just then would lose it.
TEST_F(ComponentUpdaterTest, TheOldFileIsReplacedByOneRenameNeverDeletedFirst) {
    test::WriteFile(Target(), kOldBytes);
    FolderWatch watch(folder.path());

    ASSERT_TRUE(updater.DownloadComponent("ffplay", Url("/c/ffplay"), kPayloadMd5));

    EXPECT_EQ(test::ReadFile(Target()), kPayload);
    const std::vector<std::string> events = watch.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "deleted ffplay"), 0)
        << "the program folder was without its ffplay for a moment";
    // Exactly one, so the finished file takes its name in a single step.
    EXPECT_EQ(std::count(events.begin(), events.end(), "moved to ffplay"), 1);
}

// An https server redirects once to itself and once to the plain http server of the fixture. The
// first must install the component; the second must fail although the bytes and the checksum there
// would match.
TEST_F(ComponentUpdaterTest, ARedirectMayNotLeaveHttps) {
    test::SelfSigned identity;
    const std::string pem = folder / "ca.pem";
    identity.WritePem(pem);
    test::WriteFile(folder / "wgetrc", "ca_certificate = " + pem + "\n");
    // The certificate is self-signed, so both ways of naming accepted certificates point at it;
    // otherwise the https requests would fail before any redirect.
    test::ScopedEnv wgetTrust("WGETRC", folder / "wgetrc");
    test::ScopedEnv clientTrust("SSL_CERT_FILE", pem);
    httplib::SSLServer https(identity.cert, identity.key);
    ASSERT_TRUE(https.is_valid());
    // Bound before the handlers are set, because the redirect address contains the port; listening
    // starts later in its own thread.
    const int port = https.bind_to_any_port("127.0.0.1");
    const std::string secure = "https://127.0.0.1:" + std::to_string(port);
    https.Get("/to-https", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(secure + "/c/ffplay");
    });
    https.Get("/to-http", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(Url("/c/ffplay"));
    });
    https.Get("/c/ffplay", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kPayload, "application/octet-stream");
    });
    std::thread serving([&] { https.listen_after_bind(); });

    const struct {
        const char* path;
        bool installed;
    } cases[] = {{"/to-https", true}, {"/to-http", false}};
    for (const auto& c : cases) {
        // Written anew for each case, since the first one replaces it with the payload.
        test::WriteFile(Target(), kOldBytes);
        EXPECT_EQ(updater.DownloadComponent("ffplay", secure + c.path, kPayloadMd5), c.installed)
            << c.path;
        EXPECT_EQ(test::ReadFile(Target()), c.installed ? kPayload : kOldBytes) << c.path;
    }
    // stop() makes listen_after_bind return, without which join() would wait forever.
    https.stop();
    serving.join();
    // A count of 0 shows that the redirect was refused before any plain request was sent, not
    // after the download.
    EXPECT_EQ(server.RequestCount(), 0u) << "plain http was asked";
    EXPECT_EQ(dialogs.Last().text, "下载组件失败！");
    EXPECT_TRUE(FilesIn(tmp.path()).empty());
}

// rename() cannot cross file systems and fails with EXDEV, so the move has to manage without a
// direct rename from the temporary folder.
TEST_F(ComponentUpdaterTest, MovesAcrossFileSystems) {
    struct stat shm {
    }, here{};
    // Different st_dev values mean different file systems; without a second one the test would
    // prove nothing and is skipped.
    if (stat("/dev/shm", &shm) != 0 || stat(folder.path().c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system for the temporary folder";
    // The process number keeps test runs at the same time out of each other's folder.
    const std::string otherTmp = "/dev/shm/ferrodot-component-test-" + std::to_string(getpid());
    fs::create_directory(otherTmp);
    {
        // Overrides the fixture's TMPDIR for this block only.
        test::ScopedEnv elsewhere("TMPDIR", otherTmp);
        EXPECT_TRUE(updater.DownloadComponent("ffplay", Url("/c/ffplay"), kPayloadMd5));
    }
    EXPECT_EQ(test::ReadFile(Target()), kPayload);
    EXPECT_TRUE(FilesIn(otherTmp).empty());
    fs::remove_all(otherTmp);
}

}  // namespace
}  // namespace ferrodot
