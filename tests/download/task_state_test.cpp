/*
 * Pins what the user interface reads from a TaskState: its status text, its percentage and whether
 * it still counts as active. One table runs phases, progress and failed steps through StatusText,
 * DownloadPercent and IsActive. The second test looks at the failure that a user's own action
 * leaves in the state.
 */
#include "download/task_state.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrodot {
namespace {

// The text names the failed step alone: a video stream that failed on a full disk reads the same
// as one without a known reason.
TEST(TaskStateTest, EveryPhaseHasItsText) {
    const struct {
        TaskState state;
        std::string text;
        // Two streams count equally, so 40 and 50 give 45. Empty means no percentage at all, as
        // for a task that is starting or merging.
        std::optional<int> percent;
        // Queued and waiting rows count as active although nothing is being fetched; paused ones
        // do not.
        bool active;
    } cases[] = {
        {TaskState::Of(TaskPhase::Queued), "排队中", std::nullopt, true},
        {TaskState::Of(TaskPhase::Cancelled), "已取消排队", std::nullopt, false},
        {TaskState::Of(TaskPhase::Skipped), "任务队列异常", std::nullopt, false},
        {TaskState::Of(TaskPhase::Starting), "下载中", std::nullopt, true},
        {TaskState::Of(TaskPhase::FetchingSubtitle), "获取字幕中", std::nullopt, true},
        {TaskState::StreamProgress(40, 50), "下载中(V:40%)(A:50%)", 45, true},
        {TaskState::StreamProgress(100, 100), "下载中(V:100%)(A:100%)", 100, true},
        {TaskState::MirrorProgress(45), "下载中(45%) [镜像]", 45, true},
        {TaskState::Waiting(60), "视频网站限制了访问频率，60 秒后继续", std::nullopt, true},
        {TaskState::Of(TaskPhase::Merging), "合并中", std::nullopt, true},
        {TaskState::Of(TaskPhase::Cleaning), "正在清理缓存", std::nullopt, true},
        {TaskState::Finished(12), "已完成（耗时 12s）", std::nullopt, false},
        {TaskState::KeptUnderTemporaryName("7.tmp.mp4"),
         "已合并，重命名失败（文件保留为 7.tmp.mp4）", std::nullopt, false},
        {TaskState::Of(TaskPhase::Stopped), "已终止", std::nullopt, false},
        {TaskState::Of(TaskPhase::Paused), "已暂停", std::nullopt, false},
        {TaskState::Failed(FailedStep::CreateFolder), "创建目录失败", std::nullopt, false},
        {TaskState::Failed(FailedStep::StreamAddress), "获取下载地址失败", std::nullopt, false},
        {TaskState::Failed(FailedStep::FetchSubtitle), "获取字幕失败", std::nullopt, false},
        {TaskState::Failed(FailedStep::WriteSubtitle), "写出字幕文件失败", std::nullopt, false},
        {TaskState::Failed(FailedStep::OutputExists), "存在同名视频文件", std::nullopt, false},
        {TaskState::Failed(FailedStep::StartDownloader), "进程创建失败", std::nullopt, false},
        {TaskState::Failed(FailedStep::VideoStream, FailureKind::DiskFull), "视频流下载失败",
         std::nullopt, false},
        {TaskState::Failed(FailedStep::AudioStream), "音频流下载失败", std::nullopt, false},
        {TaskState::Failed(FailedStep::StartMerge), "合并进程创建失败", std::nullopt, false},
        {TaskState::Failed(FailedStep::Merge), "合并视频失败", std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatusText(c.state), c.text);
        EXPECT_EQ(DownloadPercent(c.state), c.percent) << c.text;
        EXPECT_EQ(IsActive(c.state), c.active) << c.text;
    }
}

TEST(TaskStateTest, StoppedAndCancelledRowsSayTheUserDidIt) {
    // All three come from Of, without a failure being passed in, so Of itself has to fill in the
    // Cancelled kind.
    for (const TaskPhase phase : {TaskPhase::Stopped, TaskPhase::Paused, TaskPhase::Cancelled}) {
        const TaskState state = TaskState::Of(phase);
        // Must hold before the next line reads through the optional.
        ASSERT_TRUE(state.failure.has_value());
        EXPECT_EQ(state.failure->kind, FailureKind::Cancelled);
    }
    // The counterpart: a phase the user did not end carries no failure.
    EXPECT_FALSE(TaskState::Of(TaskPhase::Queued).failure.has_value());
}

}  // namespace
}  // namespace ferrodot
