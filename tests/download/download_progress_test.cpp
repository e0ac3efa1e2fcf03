#include "download/download_progress.h"

#include <gtest/gtest.h>

#include <vector>

#include "download/task_status.h"

namespace ferrodot {
namespace {

TEST(DownloadProgressTest, PercentFromStatus) {
    const struct {
        std::string status;
        std::optional<int> percent;
    } cases[] = {
        {task_status::StreamProgress(40, 50), 45},
        {task_status::StreamProgress(100, 100), 100},
        {task_status::MirrorProgress(45), 45},
        {task_status::kDownloading, std::nullopt},
        {task_status::kMerging, std::nullopt},
        {task_status::Finished(12), std::nullopt},
        {"下载中(V:40%)(A:50%) extra", std::nullopt},
        {"下载中(V:400%)(A:50%)", std::nullopt},
        {"下载中(45%)", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DownloadPercent(c.status), c.percent) << c.status;
}

TEST(DownloadProgressTest, ActiveStatuses) {
    const std::vector<std::string> active{task_status::kQueued, task_status::kDownloading,
                                          task_status::kMerging, task_status::StreamProgress(1, 2),
                                          task_status::kFetchingSubtitle};
    for (const std::string& status : active) EXPECT_TRUE(IsActiveStatus(status)) << status;
    const std::vector<std::string> ended{task_status::Finished(3), task_status::kStopped,
                                         task_status::kMergeFailed};
    for (const std::string& status : ended) EXPECT_FALSE(IsActiveStatus(status)) << status;
}

TEST(DownloadProgressTest, SpeedAndTimeLeft) {
    TransferRate rate;
    EXPECT_EQ(rate.Text(45), "");
    rate.Add(10.0, 0);
    rate.Add(12.0, 2 * 3355443);  // 3.2 MB/s over two seconds
    // 6.4 MB done at 40 %: 9.6 MB left, 3 s at this speed.
    EXPECT_EQ(rate.Text(40), "3.2 MB/s 00:03");
    EXPECT_EQ(rate.Text(std::nullopt), "3.2 MB/s");
    EXPECT_EQ(rate.Text(100), "3.2 MB/s");

    rate.Add(13.0, 1000);  // started over: the old samples go
    EXPECT_EQ(rate.Text(40), "");
    rate.Add(14.0, 1000 + 512 * 1024);
    EXPECT_EQ(rate.Text(std::nullopt), "512 KB/s");

    EXPECT_EQ(TimeLeftText(3723), "1:02:03");
    EXPECT_EQ(TimeLeftText(59.6), "01:00");
}

}  // namespace
}  // namespace ferrodot
