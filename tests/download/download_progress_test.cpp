#include "download/download_progress.h"

#include <gtest/gtest.h>

namespace ferrodot {
namespace {

std::string Column(const TransferRate& rate, const std::vector<StreamShare>& streams) {
    TaskState state = TaskState::MirrorProgress(0);
    state.bytesPerSecond = rate.BytesPerSecond();
    state.secondsLeft = rate.SecondsLeft(streams);
    return SpeedColumnText(state);
}

TEST(DownloadProgressTest, SpeedAndTimeLeft) {
    constexpr std::uint64_t kMB = 1024 * 1024;
    TransferRate rate;
    EXPECT_EQ(Column(rate, {{0, 45}}), "");
    rate.Add(10.0, 0);
    rate.Add(12.0, 2 * 3355443);  // 3.2 MB/s over two seconds
    // 6.4 MB done at 40 %: 9.6 MB left, 3 s at this speed.
    EXPECT_EQ(Column(rate, {{2 * 3355443, 40}}), "3.2 MB/s 00:03");
    EXPECT_EQ(Column(rate, {{2 * 3355443, 0}}), "3.2 MB/s") << "a share not known yet";
    EXPECT_EQ(Column(rate, {{2 * 3355443, 100}}), "3.2 MB/s");

    // Two streams: a small audio stream done early leaves the video's rest to come. 12 MB of a
    // 100 MB video and all 4 MB of the audio: 88 MB left, 27.5 s at 3.2 MB/s; the mean of the
    // shares (56 %) would have said 5 s.
    EXPECT_EQ(Column(rate, {{12 * kMB, 12}, {4 * kMB, 100}}), "3.2 MB/s 00:28");
    // Both under way: each stream's own rest.
    EXPECT_EQ(Column(rate, {{32 * kMB, 50}, {kMB, 25}}), "3.2 MB/s 00:11");

    rate.Add(13.0, 1000);  // started over: the old samples go
    EXPECT_EQ(Column(rate, {{1000, 40}}), "");
    rate.Add(14.0, 1000 + 512 * 1024);
    EXPECT_EQ(Column(rate, {}), "512 KB/s");

    EXPECT_EQ(TimeLeftText(3723), "1:02:03");
    EXPECT_EQ(TimeLeftText(59.6), "01:00");
}

TEST(DownloadProgressTest, SpeedShowsOnlyWhileDownloading) {
    TaskState merging = TaskState::Of(TaskPhase::Merging);
    merging.bytesPerSecond = 1024.0 * 1024.0;
    EXPECT_EQ(SpeedColumnText(merging), "");
}

}  // namespace
}  // namespace ferrodot
