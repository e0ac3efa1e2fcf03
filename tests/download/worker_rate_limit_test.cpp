/*
 * Checks how a task's share of the speed limit is split between its video and audio downloads. A
 * script named wget in the program folder notes the rate it was given and then becomes the real
 * wget, so the downloads still happen. Rates reads the notes back once a task has ended.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "os/paths.h"
#include "support/generated_media.h"
#include "worker_fixture.h"

namespace ferrodot {
namespace {

namespace fs = std::filesystem;

// The real wget behind a script in the program folder that notes, per output file, the rate
// it was given.
class WorkerRateLimitTest : public test::WorkerFixture {
  protected:
    WorkerRateLimitTest() {
        const std::string wget = FindProgram("wget", "/usr/bin");
        // The first loop keeps what follows "=" in --limit-rate, the second the argument after -O.
        // The real wget is called by the path found above, so the script does not start itself.
        test::WriteFile(program / "wget",
                        "#!/bin/sh\n"
                        "rate=; out=\n"
                        "for a in \"$@\"; do case \"$a\" in --limit-rate=*) rate=${a#*=};; esac; "
                        "done\n"
                        "prev=; for a in \"$@\"; do [ \"$prev\" = -O ] && out=$a; prev=$a; done\n"
                        "echo \"$(basename \"$out\") $rate\" >> '" +
                            program / "rates" + "'\nexec '" + wget + "' \"$@\"\n");
        fs::permissions(program / "wget", fs::perms::owner_all);
        preferences.SetConcurrentTasks("2");
        settings.Set(setting::kSpeedLimit, 100000);  // KB/s: far above what the test needs
    }

    // Output file name -> the --limit-rate it was started with.
    std::map<std::string, long long> Rates() {
        // Reads pairs split at white space and stops at a line without a number. If a file was
        // started twice, the last rate counts.
        std::map<std::string, long long> rates;
        std::istringstream lines(test::ReadFile(program / "rates"));
        std::string name;
        long long rate = 0;
        while (lines >> name >> rate) rates[name] = rate;
        return rates;
    }
};

TEST_F(WorkerRateLimitTest, TheTaskShareFollowsTheBytesEachStreamLacks) {
    // Must be set before the task starts; the other test leaves it alone and gets equal halves.
    env->streamSizes = &http;
    EXPECT_EQ(RunStreamTask("1501", "限速").rfind("已完成", 0), 0u);
    const auto rates = Rates();
    ASSERT_EQ(rates.size(), 2u) << test::ReadFile(program / "rates");
    const long long video = rates.at("1501.video.m4s");
    const long long audio = rates.at("1501.audio.m4s");
    // KB to bytes, over two concurrent tasks: 51,200,000 bytes a second.
    const long long task = 100000LL * 1024 / 2;
    EXPECT_LE(video + audio, task);
    // Rounding two rates down loses less than 1 each.
    EXPECT_GE(video + audio, task - 2);
    const double sizes = double(fs::file_size(test::SharedMedia().video)) /
                         double(fs::file_size(test::SharedMedia().audio));
    EXPECT_NEAR(double(video) / double(audio), sizes, sizes * 0.01);
}

TEST_F(WorkerRateLimitTest, WithoutSizesTheShareIsEven) {
    EXPECT_EQ(RunStreamTask("1502", "限速").rfind("已完成", 0), 0u);
    const auto rates = Rates();
    ASSERT_EQ(rates.size(), 2u) << test::ReadFile(program / "rates");
    // Half of the task's share: 25,600,000.
    EXPECT_EQ(rates.at("1502.video.m4s"), 100000LL * 1024 / 4);
    EXPECT_EQ(rates.at("1502.audio.m4s"), 100000LL * 1024 / 4);
}

}  // namespace
}  // namespace ferrodot
