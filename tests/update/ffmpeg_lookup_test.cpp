/*
 * Covers how FindOrInstallFfmpeg settles on an ffmpeg: the program folder first, then the search
 * path, and the install callback only when both are empty. The result carries either a path or an
 * exit code. Code 0 stands for an install that was declined or not offered, 1 for one that failed
 * or left no program behind.
 */
#include "update/ffmpeg_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace ferrodot {
namespace {

void MakeProgram(const std::string& path) {
    test::WriteFile(path, "#!/bin/sh\n");
    // A freshly written file normally lacks the execute bit; owner_all adds it, so the file can
    // pass for a program.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

class FfmpegLookupTest : public ::testing::Test {
  protected:
    test::TempDir program;
    test::TempDir system;
    int installs = 0;
};

TEST_F(FfmpegLookupTest, AFoundCopyIsTakenWithoutAnOffer) {
    struct Case {
        bool inProgram;
        bool onPath;
        // With a copy in both folders the one in the program folder must win.
        bool programWins;
    };
    for (const Case c :
         {Case{true, false, true}, Case{false, true, false}, Case{true, true, true}}) {
        // Fresh folders for each case, so a copy made for one cannot satisfy the next.
        test::TempDir ownFolder;
        test::TempDir pathFolder;
        if (c.inProgram) MakeProgram(ownFolder / "ffmpeg");
        if (c.onPath) MakeProgram(pathFolder / "ffmpeg");
        const FfmpegLookup found =
            FindOrInstallFfmpeg(ownFolder.path(), {pathFolder.path()}, [this] {
                ++installs;
                return FfmpegInstall::Failed;
            });
        EXPECT_EQ(found.path, c.programWins ? ownFolder / "ffmpeg" : pathFolder / "ffmpeg");
        EXPECT_EQ(found.exitCode, std::nullopt);
    }
    EXPECT_EQ(installs, 0);
}

TEST_F(FfmpegLookupTest, FoundNowhereTheInstallDecidesHowTheStartGoesOn) {
    struct Case {
        std::optional<FfmpegInstall> outcome;  // nullopt: no install offered at all
        bool leavesProgram;
        // nullopt means the start goes on with a path; a number ends it and leaves the path empty.
        std::optional<int> exitCode;
    };
    const Case cases[] = {
        {std::nullopt, false, 0},
        {FfmpegInstall::Declined, false, 0},
        {FfmpegInstall::Failed, false, 1},
        {FfmpegInstall::Installed, true, std::nullopt},
        {FfmpegInstall::Installed, false, 1},  // said so, but nothing is there
    };
    for (const Case& c : cases) {
        test::TempDir ownFolder;
        // Stays empty when outcome is nullopt. Calling an empty std::function throws
        // std::bad_function_call, so the lookup has to test it first.
        std::function<FfmpegInstall()> install;
        if (c.outcome) {
            install = [&] {
                if (c.leavesProgram) MakeProgram(ownFolder / "ffmpeg");
                return *c.outcome;
            };
        }
        const FfmpegLookup found = FindOrInstallFfmpeg(ownFolder.path(), {system.path()}, install);
        EXPECT_EQ(found.exitCode, c.exitCode);
        EXPECT_EQ(found.path, c.exitCode ? "" : ownFolder / "ffmpeg");
    }
}

TEST_F(FfmpegLookupTest, AnInstalledCopyCountsOnlyInTheProgramFolder) {
    // A copy that turns up on the search path meanwhile is not the one that was installed.
    const FfmpegLookup found = FindOrInstallFfmpeg(program.path(), {system.path()}, [this] {
        // The callback reports success but fills the other folder, so the look after an install
        // must not fall back to the search path.
        MakeProgram(system / "ffmpeg");
        return FfmpegInstall::Installed;
    });
    EXPECT_EQ(found.exitCode, 1);
    EXPECT_EQ(found.path, "");
}

}  // namespace
}  // namespace ferrodot
