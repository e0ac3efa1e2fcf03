/*
 * Checks the wording a task's state gets in three places: the list cell, its tooltip and the log.
 * Both tests build states through TaskState's factories and compare complete strings, so any
 * change of wording shows up here. StatusText supplies the common beginning that the cell text
 * must keep.
 */
#include "download/task_report.h"

#include <gtest/gtest.h>

namespace ferrodot {
namespace {

// The cell adds the reason in brackets, while the tooltip gives reason and detail a line each. A
// join failure already quotes ffmpeg's message in its reason, so no detail line repeats it. An
// unknown kind adds nothing to the cell, but its detail still reaches the tooltip.
TEST(TaskReportTest, TheStatusCellKeepsItsTextAndAddsTheReason) {
    const struct {
        TaskState state;
        std::string cell;
        std::string toolTip;
    } cases[] = {
        {TaskState::Failed(FailedStep::VideoStream, FailureKind::DiskFull,
                           "Cannot write to '1.video.m4s' (No space left on device)."),
         "视频流下载失败（磁盘空间不足）",
         "视频流下载失败\n原因：磁盘空间不足\n详情：Cannot write to '1.video.m4s' (No space "
         "left on device)."},
        {TaskState::Failed(FailedStep::AudioStream, FailureKind::HttpStatus, "ERROR 403: x.", 403),
         "音频流下载失败（服务器返回 HTTP 403）",
         "音频流下载失败\n原因：服务器返回 HTTP 403\n详情：ERROR 403: x."},
        {TaskState::Failed(FailedStep::Merge, FailureKind::JoinFailed, "bad input"),
         "合并视频失败（ffmpeg：bad input）", "合并视频失败\n原因：ffmpeg：bad input"},
        {TaskState::Failed(FailedStep::FetchSubtitle, FailureKind::ServiceMessage, "没有字幕"),
         "获取字幕失败（解析服务：没有字幕）", "获取字幕失败\n原因：解析服务：没有字幕"},
        {TaskState::Failed(FailedStep::StartDownloader, FailureKind::ProgramMissing, "wget"),
         "进程创建失败（找不到 wget）", "进程创建失败\n原因：找不到 wget"},
        {TaskState::Failed(FailedStep::OutputExists, FailureKind::Unknown, "/v/第一集.mp4"),
         "存在同名视频文件", "存在同名视频文件\n详情：/v/第一集.mp4"},
        {TaskState::Failed(FailedStep::CreateFolder), "创建目录失败", "创建目录失败"},
        {TaskState::Of(TaskPhase::Stopped), "已终止", "已终止\n原因：已由用户取消"},
        {TaskState::Finished(3), "已完成（耗时 3s）", "已完成（耗时 3s）"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListStatusText(c.state), c.cell);
        EXPECT_EQ(StatusToolTip(c.state), c.toolTip);
        // Whatever follows, the cell begins with the status text users know.
        EXPECT_EQ(ListStatusText(c.state).rfind(StatusText(c.state), 0), 0u);
    }
}

// Failures are logged as errors, a file kept under its temporary name as a warning, and the other
// logged states as information.
TEST(TaskReportTest, LogLinesForTheStartTheEndAndEveryFailure) {
    const struct {
        TaskState state;
        // Empty for states that must leave no line, such as progress, which would otherwise flood
        // the log.
        std::optional<std::string> message;
        LogLevel level;
    } cases[] = {
        {TaskState::Of(TaskPhase::Starting), "“第一集” 开始下载", LogLevel::Info},
        {TaskState::Finished(12), "“第一集” 已完成（耗时 12s）", LogLevel::Info},
        {TaskState::Of(TaskPhase::Stopped), "“第一集” 已终止", LogLevel::Info},
        {TaskState::Of(TaskPhase::Paused), "“第一集” 已暂停", LogLevel::Info},
        {TaskState::Of(TaskPhase::Cancelled), "“第一集” 已取消排队", LogLevel::Info},
        {TaskState::KeptUnderTemporaryName("1.tmp.mp4"),
         "“第一集” 已合并，重命名失败（文件保留为 1.tmp.mp4）", LogLevel::Warn},
        {TaskState::Failed(FailedStep::VideoStream, FailureKind::TimedOut, "Giving up."),
         "“第一集” 视频流下载失败：连接超时（Giving up.）", LogLevel::Error},
        {TaskState::Failed(FailedStep::Merge, FailureKind::JoinFailed, "bad input"),
         "“第一集” 合并视频失败：ffmpeg：bad input", LogLevel::Error},
        {TaskState::Failed(FailedStep::CreateFolder), "“第一集” 创建目录失败", LogLevel::Error},
        {TaskState::StreamProgress(1, 2), std::nullopt, LogLevel::Info},
        {TaskState::Of(TaskPhase::Queued), std::nullopt, LogLevel::Info},
        {TaskState::Of(TaskPhase::Skipped), std::nullopt, LogLevel::Info},
    };
    for (const auto& c : cases) {
        const std::optional<TaskLogLine> line = TaskLogLineFor("第一集", c.state);
        // An assertion rather than an expectation, because the message is dereferenced below and
        // must exist whenever the line does.
        ASSERT_EQ(line.has_value(), c.message.has_value()) << StatusText(c.state);
        // Rows without a line stop here, so the level they give in the table is never compared.
        if (!line) continue;
        EXPECT_EQ(line->message, *c.message);
        EXPECT_EQ(line->level, c.level) << line->message;
    }
}

}  // namespace
}  // namespace ferrodot
