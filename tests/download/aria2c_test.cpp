#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "download/aria2c_progress.h"
#include "download/download_commands.h"
#include "os/process.h"
#include "support/raw_tcp_server.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

// The value after `option` in `args`, "" when it is not there.
std::string ValueOf(const std::vector<std::string>& args, const std::string& option) {
    const auto it = std::find(args.begin(), args.end(), option);
    return it == args.end() || it + 1 == args.end() ? "" : *(it + 1);
}

bool Has(const std::vector<std::string>& args, const std::string& arg) {
    return std::find(args.begin(), args.end(), arg) != args.end();
}

TEST(Aria2cCommand, ConnectionsResumeHeadersAndNamesStayWhole) {
    const struct {
        int connections;
        std::string folder;
        std::string name;
        std::string referer;
        std::string n;  // -x and -s
    } cases[] = {
        {8, "/s", "1.video.m4s", "https://site/", "8"},
        {2, "/s/带 空格 的目录", "9 9.audio.m4s", "https://site/", "2"},
        {16, "/视频", "1.mirror.mp4", "", "16"},
        {40, "/s", "1.video.m4s", "https://site/", "16"},
        {0, "/s", "1.video.m4s", "https://site/", "1"},
    };
    for (const auto& c : cases) {
        const std::string address = "http://h/v.m4s?cookie=SECRET&a=\"b c\"";
        const ProcessCommand command = Aria2cCommand("/usr/bin/aria2c", "/prog", address, c.folder,
                                                     c.name, c.referer, c.connections);
        const auto& args = command.args;
        SCOPED_TRACE(c.name + " " + std::to_string(c.connections));
        EXPECT_EQ(command.program, "/usr/bin/aria2c");
        EXPECT_EQ(args.front(), "aria2c");
        EXPECT_EQ(ValueOf(args, "-x"), c.n);
        EXPECT_EQ(ValueOf(args, "-s"), c.n);
        EXPECT_EQ(ValueOf(args, "-k"), "1M");
        for (const char* fixed :
             {"-c", "--file-allocation=none", "--auto-file-renaming=false", "--no-conf=true",
              "--stderr=true", "--max-tries=3", "--timeout=60", "--connect-timeout=60"}) {
            EXPECT_TRUE(Has(args, fixed)) << fixed;
        }
        EXPECT_EQ(ValueOf(args, "-U"), kDownloadUserAgent);
        EXPECT_EQ(ValueOf(args, "--header"), c.referer.empty() ? "" : "Referer: " + c.referer);
        EXPECT_EQ(ValueOf(args, "-d"), c.folder);
        EXPECT_EQ(ValueOf(args, "-i"), "-");
        EXPECT_TRUE(Has(args, "--stop-with-process=" + std::to_string(CurrentProcessId())));
        // Address and name come as an input file on standard input; nothing of the address is
        // among the arguments.
        EXPECT_EQ(command.standardInput, address + "\n out=" + c.name + "\n");
        for (const std::string& arg : args) EXPECT_EQ(arg.find("SECRET"), std::string::npos);
        EXPECT_TRUE(command.captureOutput);
        EXPECT_EQ(command.extraEnvironment, std::vector<std::string>{"LC_ALL=C"});
    }
    TransferLimits quick;
    quick.stallSeconds = 5;
    quick.tries = 2;
    const auto args = Aria2cCommand("a", "/", "http://h/", "/s", "n", "", 4, quick).args;
    EXPECT_TRUE(Has(args, "--timeout=5") && Has(args, "--max-tries=2"));
}

// aria2c outlives a closed output pipe, so a program killed without a chance to stop its
// children would leave it downloading; it watches its owner instead.
TEST(Aria2cCommand, EndsOnceTheProgramThatStartedItIsGone) {
    const std::string aria2c = FindProgram("aria2c", "");
    if (aria2c.empty()) GTEST_SKIP() << "aria2c is not installed";
    // A site that takes the request and never answers: only the owner's end can stop aria2c.
    test::RawTcpServer site([](int socket) {
        test::ReadHttpRequest(socket);
        test::ReadBytes(socket, 1);
    });
    test::TempDir dir;
    ProcessCommand ownerCommand;
    ownerCommand.program = FindProgram("sleep", "");
    ownerCommand.args = {"sleep", "600"};
    const std::unique_ptr<ChildProcess> owner = ChildProcess::Start(ownerCommand);
    ASSERT_TRUE(owner);
    TransferLimits patient;
    patient.stallSeconds = 600;
    const std::string address = "http://127.0.0.1:" + std::to_string(site.port()) + "/v.m4s";
    const std::unique_ptr<ChildProcess> download = ChildProcess::Start(Aria2cCommand(
        aria2c, dir.path(), address, dir.path(), "v.m4s", "", 1, patient, owner->Pid()));
    ASSERT_TRUE(download);
    EXPECT_FALSE(download->WaitFor(std::chrono::milliseconds(1500)).has_value());

    owner->Kill();
    owner->Wait();
    const std::optional<int> end = download->WaitFor(std::chrono::seconds(60));
    EXPECT_TRUE(end.has_value()) << "aria2c still runs after its owner ended";
    if (!end) download->Kill();
}

TEST(Aria2cProgress, TakesThePercentageOfTheNewestReadout) {
    const struct {
        std::vector<std::string> chunks;
        int percent;
    } cases[] = {
        {{"[#2089b0 3.8MiB/28MiB(13%) CN:4 DL:4.1MiB ETA:5s]\n"}, 13},
        {{"[#2089b0 3.8MiB/28MiB(13%) CN:4 DL:4.1MiB]\n[#2089b0 9MiB/28MiB(32%) CN:4]\n"}, 32},
        // Pieces end anywhere, also inside the percentage; a readout counts once it is whole.
        {{"[#2089b0 3.8MiB/28MiB(1", "3%) CN:4 DL:4.1MiB ETA:5s]"}, 13},
        {{"[#2089b0 3.8MiB/28MiB(13%) CN:4]\n[#2089b0 9MiB/28MiB(3"}, 13},
        // Size not known yet: no percentage.
        {{"[#2089b0 512KiB/0B CN:1 DL:1MiB]\n"}, 0},
        {{"[#2089b0 40%]\n", "[#zz 1B/2B(50%)]\n"}, 0},
        // Retries and errors between readouts are passed over, even when they hold "(NN%)".
        {{"[#2089b0 1MiB/10MiB(10%) CN:1]\n",
          "\n12/15 19:59:28 [ERROR] CUID#7 - Download aborted. URI=http://h/a(99%).m4s\n",
          "Exception: [AbstractCommand.cc:351] errorCode=8 (77%)\n"},
         10},
        {{"[#2089b0 1MiB/10MiB(10%) CN:1]\r[#2089b0 6MiB/10MiB(60%) CN:1]\r"}, 60},
        {{"[#2089b0 10MiB/10MiB(100%) CN:1]\n"}, 100},
    };
    for (const auto& c : cases) {
        Aria2cProgress progress;
        for (const std::string& chunk : c.chunks) progress.Feed(chunk);
        EXPECT_EQ(progress.Percent(), c.percent) << c.chunks.front();
    }
    Aria2cProgress done;
    done.Feed("[#2089b0 512KiB/0B CN:1 DL:1MiB]\n");
    done.Finish();
    EXPECT_EQ(done.Percent(), 100);
}

}  // namespace
}  // namespace ferrodot
