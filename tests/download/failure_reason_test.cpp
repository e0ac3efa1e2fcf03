// Failed tasks say why, from what the real wget and ffmpeg reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "download/task_report.h"
#include "support/temp_dir.h"
#include "worker_fixture.h"

namespace ferrodot {
namespace {

// Runs whole tasks through the worker fixture and then reads the failure stored in the task list.
// Each test uses its own cid, which also appears in the names of the saved stream files.
class FailureReasonTest : public test::WorkerFixture {
  protected:
    TaskRequest Streams(const std::string& cid, const std::string& video,
                        const std::string& audio = "audio.m4s") const {
        return {.videoUrl = MediaUrl(video),
                .audioUrl = MediaUrl(audio),
                .episodeTitle = "第" + cid + "集",
                .title = "作品",
                .cid = cid};
    }
    TaskFailure FailureOf(int row) const {
        const TaskState state = list.State(row);
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. A missing
        // failure becomes a default TaskFailure, so the caller's checks fail one by one instead of
        // throwing.
        EXPECT_EQ(state.phase, TaskPhase::Failed) << StatusText(state);
        return state.failure.value_or(TaskFailure{});
    }
};

// /dev/full is a Linux device that opens normally but refuses writes with ENOSPC. The link must
// carry the name the task will save to, here cid 31 plus ".video.m4s", and exist before the task
// runs.
TEST_F(FailureReasonTest, AFullDiskIsNamed) {
    // Every write to this stream file fails as on a full disk.
    std::filesystem::create_symlink("/dev/full", Saved("31.video.m4s"));
    EXPECT_EQ(RunTask(Streams("31", "video.m4s")), "视频流下载失败");
    const TaskFailure failure = FailureOf(1);
    EXPECT_EQ(failure.kind, FailureKind::DiskFull);
    EXPECT_NE(failure.detail.find("No space left on device"), std::string::npos) << failure.detail;
    // The list adds the reason in brackets to the plain status that RunTask returned.
    EXPECT_EQ(ListStatusText(list.State(1)), "视频流下载失败（磁盘空间不足）");
}

TEST_F(FailureReasonTest, AnHttpErrorIsNamedWithItsStatusAndLogged) {
    EXPECT_EQ(RunTask(Streams("32", "video.m4s", "missing.m4s")), "音频流下载失败");
    const TaskFailure failure = FailureOf(1);
    EXPECT_EQ(failure.step, FailedStep::AudioStream);
    EXPECT_EQ(failure.kind, FailureKind::HttpStatus);
    EXPECT_EQ(failure.httpStatus, 404);
    EXPECT_TRUE(log.Has("INFO] “第32集” 开始下载"));
    // The expected line is built from the stored detail because wget's error line carries the time
    // of the run.
    EXPECT_TRUE(
        log.Has("ERROR] “第32集” 音频流下载失败：服务器返回 HTTP 404（" + failure.detail + "）"))
        << failure.detail;
}

TEST_F(FailureReasonTest, AFailedJoinCarriesFfmpegsLastLine) {
    // The server answers 200 with plain text, so the download succeeds and the fault first shows
    // when ffmpeg reads the file.
    server.On("GET", "/media/broken.m4s", test::FakeResponse{200, "not a video at all"});
    EXPECT_EQ(RunTask(Streams("33", "broken.m4s")), "合并视频失败");
    const TaskFailure failure = FailureOf(1);
    EXPECT_EQ(failure.kind, FailureKind::JoinFailed);
    EXPECT_NE(failure.detail.find("Invalid data found"), std::string::npos) << failure.detail;
}

TEST_F(FailureReasonTest, TheServicesRefusalOfASubtitleIsQuoted) {
    preferences.SetSubtitleMode(1);
    // The 500 here is a field in the JSON body, not an HTTP status, so the failure is expected to
    // quote msg.
    const std::string address = SubtitleAddress(R"({"code":500,"msg":"字幕转换失败"})");
    EXPECT_EQ(RunStreamTask("34", "有字幕", address), "获取字幕失败");
    const TaskFailure failure = FailureOf(1);
    EXPECT_EQ(failure.kind, FailureKind::ServiceMessage);
    EXPECT_EQ(failure.detail, "字幕转换失败");
}

TEST_F(FailureReasonTest, AFinishedTaskLogsItsStartAndEnd) {
    const std::string last = RunStreamTask("35", "第一集");
    // Only the start of the status is fixed, and rfind from position 0 tests just that prefix.
    // ASSERT stops here because the log check below reuses the whole text.
    ASSERT_EQ(last.rfind("已完成", 0), 0u) << last;
    EXPECT_TRUE(log.Has("INFO] “第一集” 开始下载"));
    EXPECT_TRUE(log.Has("INFO] “第一集” " + last));
}

}  // namespace
}  // namespace ferrodot
