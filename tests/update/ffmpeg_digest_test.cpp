/*
 * Checks what StartFfmpegDigest hands back when the digest function is supplied by the test, so no
 * real file is hashed. The job runs in BackgroundThreads under an owner's address, and both an
 * unreadable file and a refused thread must end as an empty string.
 */
#include "update/ffmpeg_digest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/background_threads.h"

namespace ferrodot {
namespace {

TEST(FfmpegDigestTest, TheDigestIsTakenOnAThreadOfTheOwner) {
    BackgroundThreads threads;
    const int owner = 0;
    std::string asked;
    const auto digest = StartFfmpegDigest(
        threads, &owner,
        [&asked](const std::string& path) -> std::optional<std::string> {
            asked = path;
            return "d41d8cd98f00b204e9800998ecf8427e";
        },
        "/opt/tools/ffmpeg");
    // The job writes asked through a reference, so the owner's threads are waited for before the
    // test reads it.
    threads.Wait(&owner);
    EXPECT_EQ(asked, "/opt/tools/ffmpeg");
    EXPECT_EQ(digest.get(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(FfmpegDigestTest, AnUnreadableFileOrNoThreadGivesNoDigest) {
    BackgroundThreads threads;
    const int owner = 0;
    auto unreadable = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    EXPECT_EQ(StartFfmpegDigest(threads, &owner, unreadable, "/none/ffmpeg").get(), "");

    // Once StopAll has run the job is not started, yet get() must still return instead of
    // blocking.
    threads.StopAll();
    bool called = false;
    const auto digest = StartFfmpegDigest(
        threads, &owner,
        [&called](const std::string&) -> std::optional<std::string> {
            called = true;
            return "x";
        },
        "/opt/tools/ffmpeg");
    EXPECT_EQ(digest.get(), "");
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace ferrodot
