/*
 * Builds a task table whose workers download from a server inside the test, and runs tasks on it
 * one at a time. The constructor makes the service, the environment and the table in that order,
 * because each refers to the one before. RunTask adds a request, and StartAndWait starts it and
 * blocks until IsFinalStatus accepts its status.
 */
#include "worker_fixture.h"

#include "download/task_state.h"
#include "support/generated_media.h"

namespace ferrodot::test {

// Failures must match whole, while the two successes match as prefixes because text may follow
// them. A final status left out here would keep StartAndWait waiting.
bool IsFinalStatus(const std::string& status) {
    for (const char* text :
         {"已终止", "创建目录失败", "获取下载地址失败", "获取字幕失败", "写出字幕文件失败",
          "存在同名视频文件", "进程创建失败", "视频流下载失败", "音频流下载失败",
          "合并进程创建失败", "合并视频失败"}) {
        if (status == text) return true;
    }
    return status.rfind("已完成", 0) == 0 || status.rfind("已合并", 0) == 0;
}

// program is declared before settings, so the folder exists when the path of the ini file is made.
WorkerFixture::WorkerFixture() : settings(program / "ferrodot.ini") {
    logger.SetSink(&log);
    server.ServeFolder("/media/", SharedMedia().folder);
    // Also the default, so that a test that loads the settings again keeps the folder.
    settings.SetRunTimeDefault(setting::kSaveFolder, save.path());
    preferences.SetSaveFolder(save.path());
    preferences.SetOutputFormat("mp4");
    ServiceIdentity identity;
    identity.clientKey = "TestKey000000001";
    identity.clientVersion = "6.4";
    identity.siteUrl = "https://site";
    identity.builtInEndpoint = server.BaseUrl() + "/api";
    preferences.UseEndpoint(server.BaseUrl() + "/api");
    service = std::make_unique<ParseService>(http, preferences, identity);
    env = std::make_unique<WorkerEnvironment>(WorkerEnvironment{
        Services{logger, dialogs, preferences, threads, clock}, *service,
        WorkerTools{program.path(), "https://site", downloaders, TransferLimits{}}, pause});
    table = std::make_unique<TaskTable>(list, timer, threads, &logger);
    table->SetWorkerBody([this](WorkerLink link) { RunWorker(std::move(link), *env); });
}

WorkerFixture::~WorkerFixture() {
    table.reset();  // joins the workers before what they use goes
}

std::string WorkerFixture::MediaUrl(const std::string& name) const {
    return server.BaseUrl() + "/media/" + name;
}

std::string WorkerFixture::RunStreamTask(const std::string& cid, const std::string& episodeTitle,
                                         const std::string& subtitleUrl) {
    return RunTask({.videoUrl = MediaUrl("video.m4s"),
                    .audioUrl = MediaUrl("audio.m4s"),
                    .episodeTitle = episodeTitle,
                    .title = "作品",
                    .cid = cid,
                    .subtitleUrl = subtitleUrl});
}

std::string WorkerFixture::RunTask(const TaskRequest& request) {
    if (!table->AddTask(request)) {
        return "(refused)";
    }
    // The new task is the last row and rows count from 1, so the count is its row number.
    return StartAndWait(table->count());
}

std::string WorkerFixture::StartAndWait(int row) {
    table->StartNext();
    EXPECT_TRUE(list.WaitFor(row, IsFinalStatus)) << list.Status(row);
    return list.Status(row);
}

// From now on a GET of /api gets this body and status, whatever kind it asks for.
std::string WorkerFixture::SubtitleAddress(const std::string& srtBody, int status) {
    server.On("GET", "/api", FakeResponse{status, srtBody, "text/plain"});
    return service->SubtitleSrt("http://subs.example/1.json", "zh-Hans", false);
}

}  // namespace ferrodot::test
