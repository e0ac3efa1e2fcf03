#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/background_threads.h"
#include "app/clock.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "app/settings_store.h"
#include "download/download_worker.h"
#include "download/downloader_choice.h"
#include "download/queue_pause.h"
#include "download/task_table.h"
#include "net/http_client.h"
#include "service_client/parse_service.h"
#include "support/fake_http_server.h"
#include "support/log_lines.h"
#include "support/memory_user_values.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "task_table_fakes.h"

namespace ferrodot::test {

// The first status a task ends with.
bool IsFinalStatus(const std::string& status);

// A task table whose workers download from an in-process service with the real wget and ffmpeg
// into a temporary save folder. Media lie under BaseUrl() + "/media/"; the site is "https://site".
class WorkerFixture : public ::testing::Test {
  protected:
    WorkerFixture();
    ~WorkerFixture() override;

    std::string MediaUrl(const std::string& name) const;
    // Adds a stream task, starts it and waits for its last status, which it returns.
    std::string RunStreamTask(const std::string& cid, const std::string& episodeTitle,
                              const std::string& subtitleUrl = "");
    std::string RunTask(const TaskRequest& request);
    // Starts the next row and waits for its last status.
    std::string StartAndWait(int row);
    std::string Saved(const std::string& name) const { return save / name; }
    // The fake service's subtitle conversion address for `srt` served as it is.
    std::string SubtitleAddress(const std::string& srtBody, int status = 200);

    TempDir program;
    TempDir save;
    FakeHttpServer server;
    SettingsStore settings;
    MemoryUserValues userValues;
    Preferences preferences{settings, userValues};
    DefaultHttpClient http;
    SystemClock clock;
    std::unique_ptr<ParseService> service;
    Logger logger{clock};
    RecordingDialogs dialogs;  // the workers ask nothing
    LogLines log;
    DownloaderChoice downloaders{&logger};
    QueuePause pause{clock};
    std::unique_ptr<WorkerEnvironment> env;
    RecordingTaskList list;
    RecordingTimer timer;
    BackgroundThreads threads;
    std::unique_ptr<TaskTable> table;
};

}  // namespace ferrodot::test
