#include "download/download_progress.h"

#include <gtest/gtest.h>

namespace ferrodot {
namespace {

std::string Column(const TransferRate& rate, std::optional<int> percent) {
    TaskState state = TaskState::MirrorProgress(percent.value_or(0));
    state.bytesPerSecond = rate.BytesPerSecond();
    state.secondsLeft = rate.SecondsLeft(percent);
    return SpeedColumnText(state);
}

TEST(DownloadProgressTest, SpeedAndTimeLeft) {
    TransferRate rate;
    EXPECT_EQ(Column(rate, 45), "");
    rate.Add(10.0, 0);
    rate.Add(12.0, 2 * 3355443);  // 3.2 MB/s over two seconds
    // 6.4 MB done at 40 %: 9.6 MB left, 3 s at this speed.
    EXPECT_EQ(Column(rate, 40), "3.2 MB/s 00:03");
    EXPECT_EQ(Column(rate, std::nullopt), "3.2 MB/s");
    EXPECT_EQ(Column(rate, 100), "3.2 MB/s");

    rate.Add(13.0, 1000);  // started over: the old samples go
    EXPECT_EQ(Column(rate, 40), "");
    rate.Add(14.0, 1000 + 512 * 1024);
    EXPECT_EQ(Column(rate, std::nullopt), "512 KB/s");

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
