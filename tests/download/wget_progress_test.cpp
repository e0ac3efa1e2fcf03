/*
 * Checks that a percentage can be read from the progress bar wget draws, first from fixed text and
 * then from a real wget run against a local server. The table of texts covers bars cut into
 * pieces, file names that look like bars, and downloads of unknown length. RunWget feeds each
 * piece of output to the parser as it arrives and notes every change in the value, so the network
 * tests can judge the whole course of a download and not just its end.
 */
#include "download/wget_progress.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <vector>

#include "os/process.h"
#include "support/fake_http_server.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

using namespace std::chrono_literals;

// Each case gets a fresh parser and is judged only after its last piece. In the third case 6, 13
// and 27 arrive in one piece, and the last of them counts.
TEST(WgetProgressTest, TakesThePercentageOfTheNewestBar) {
    const struct {
        std::vector<std::string> chunks;
        int percent;
    } cases[] = {
        {{"Saving to: 'a.video.m4s'\n\n"}, 0},
        {{"\ra.video.m4s          6%[>                   ] 205.00K   998KB/s     "}, 6},
        {{"\ra.m4s   6%[>   ] 1K\ra.m4s  13%[=>  ] 2K\ra.m4s  27%[==> ] 3K"}, 27},
        // Pieces may end anywhere, even between the digits.
        {{"\ra.m4s  4", "5%[===>    ] 2K", "  1MB/s"}, 45},
        {{"\ra.m4s  45%[===>    ]\r", "a.m4s 100%[=======>]   2.86M  1024KB/s    in 2.9s    \n\n",
          "2024-05-07 09:05:03 (1024 KB/s) - 'a.m4s' saved [3000000/3000000]\n"},
         100},
        // A name that looks like a bar does not count; the bar after it does.
        {{"Saving to: 'ep12%[1080P].mp4'\n"}, 0},
        {{"\rep99%[1]   7%[>      ] 1K"}, 7},
        // Resumed download: the part that was there already is drawn with "+".
        {{"\ra.m4s  60%[+++++=>   ] 3K"}, 60},
        // Length unknown: no percentage at all.
        {{"\ra.m4s       [   <=>              ]  1.00M  1MB/s"}, 0},
    };
    for (const auto& c : cases) {
        WgetProgress progress;
        for (const std::string& chunk : c.chunks) progress.Feed(chunk);
        EXPECT_EQ(progress.Percent(), c.percent) << c.chunks.front();
    }
}

TEST(WgetProgressTest, FinishMeansDone) {
    WgetProgress progress;
    // This bar has no percentage, so the value is still 0 when Finish is called and the 100 can
    // come only from there.
    progress.Feed("\ra.m4s       [   <=>              ]  1.00M  1MB/s");
    progress.Finish();
    EXPECT_EQ(progress.Percent(), 100);
}

// Runs the real wget against `url` the way downloads do and follows its output.
struct WgetRun {
    // Stays -1 when wget could not be started, so a test that expects 0 fails instead of passing
    // on empty output.
    int exitCode = -1;
    std::string output;
    std::vector<int> percents;  // each new value as it arrived
};

WgetRun RunWget(const std::string& url, const std::string& target, const std::string& rate) {
    WgetRun run;
    ProcessCommand command;
    command.program = FindProgram("wget", "");
    // The first argument is the program's own name. "force" makes wget draw its bar although the
    // output is not a terminal.
    command.args = {"wget", "--progress=bar:force:noscroll", "--limit-rate=" + rate, "-O", target,
                    url};
    // Keeps wget's messages in plain untranslated form whatever the language of the machine.
    command.extraEnvironment = {"LC_ALL=C"};
    command.captureOutput = true;
    auto child = ChildProcess::Start(command);
    if (!child) return run;
    WgetProgress progress;
    for (;;) {
        const std::string chunk = child->ReadOutput(200ms);
        run.output += chunk;
        progress.Feed(chunk);
        // The first round always adds a value, often 0. After that a value is added only when it
        // differs from the one before.
        if (run.percents.empty() || run.percents.back() != progress.Percent())
            run.percents.push_back(progress.Percent());
        // An empty piece alone may just mean that nothing came within 200 ms, and a child that has
        // ended may have left output to read, so both must hold.
        if (chunk.empty() && !child->IsAlive()) break;
    }
    // Picks up text written between the last empty read and the exit.
    run.output += child->ReadOutput(0ms);
    run.exitCode = child->Wait();
    return run;
}

class WgetOverLoopbackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the bodies can take it that wget
        // exists.
        if (FindProgram("wget", "").empty()) GTEST_SKIP() << "wget is not installed";
    }

    test::TempDir dir_;
    test::FakeHttpServer server_;
};

TEST_F(WgetOverLoopbackTest, RealOutputGivesRisingPercentagesUpTo100) {
    std::string body(1500 * 1024, '\0');
    // Neighbouring bytes differ and the pattern repeats only every 253 bytes, so a piece lost,
    // doubled or moved shows up in the comparison.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 253);
    test::WriteFile(dir_ / "a.video.m4s", body);
    server_.ServeFolder("/media/", dir_.path());

    // 1500 KiB at 1 MiB a second takes about a second and a half, long enough for wget to draw
    // bars between the first and the last.
    const WgetRun run = RunWget(server_.BaseUrl() + "/media/a.video.m4s", dir_ / "out.m4s", "1m");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(test::ReadFile(dir_ / "out.m4s"), body);
    ASSERT_FALSE(run.percents.empty());
    EXPECT_EQ(run.percents.back(), 100) << run.output;
    // Equal neighbours are never recorded, so what this really catches is a value that falls back.
    for (std::size_t i = 1; i < run.percents.size(); ++i)
        EXPECT_LT(run.percents[i - 1], run.percents[i]) << run.output;
    // 0 and 100 alone would make two, so a third value must lie between them.
    EXPECT_GT(run.percents.size(), 2u) << "some value between 0 and 100 was seen\n" << run.output;

    // The same text fed in pieces of any size ends the same.
    WgetProgress byteWise;
    // One byte at a time splits every number and every bar, so the parser has to carry them over
    // from one call to the next.
    for (char c : run.output) byteWise.Feed(std::string_view(&c, 1));
    EXPECT_EQ(byteWise.Percent(), 100);
}

TEST_F(WgetOverLoopbackTest, UnknownLengthShowsNoPercentageUntilFinished) {
    server_.OnRaw("GET", "/stream", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "application/octet-stream", [sent = 0](std::size_t, httplib::DataSink& sink) mutable {
                // Called once per piece: calls 0 to 19 send 16 KiB each, 320 KiB in all, and the
                // next one ends the response. Chunked encoding announces no length, so wget cannot
                // work out a percentage.
                if (sent++ == 20) {
                    sink.done();
                    return true;
                }
                const std::string piece(16 * 1024, 'x');
                sink.write(piece.data(), piece.size());
                return true;
            });
    });
    const WgetRun run = RunWget(server_.BaseUrl() + "/stream", dir_ / "out.bin", "1m");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // RunWget does not call Finish, so the value stays at the 0 recorded in the first round even
    // though the download succeeded.
    EXPECT_EQ(run.percents, std::vector<int>{0}) << run.output;
}

}  // namespace
}  // namespace ferrodot
