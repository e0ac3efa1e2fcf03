#include "download/task_queue_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "os/atomic_file.h"
#include "support/refused_files.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

namespace fs = std::filesystem;

// One row of every kind the file keeps.
std::vector<KeptTask> EveryKind() {
    return {
        {{.videoUrl = "https://v/1.m4s?token=a",
          .audioUrl = "https://v/1a.m4s",
          .episodeTitle = "第1话 “引号” \\ 斜杠",
          .title = "作品",
          .cid = "101",
          .subtitleUrl = "http://api/?do=subtitles2srt&url=x",
          .source = {.endpoint = "http://api/",
                     .link = "https://v.test/BV1a",
                     .part = 3,
                     .quality = 80,
                     .mirrorWish = true,
                     .wishes = {"hevc", "mkv"}},
          .extras = {.folder = "作品/Season 1",
                     .subtitles = {{"zh-Hans", "http://s/1"}, {"en-US", "http://s/2"}},
                     .mediaInfoUrl = "http://api/?do=info",
                     .danmakuUrl = "http://api/?do=dm",
                     .nfo = "<episodedetails/>"},
          .folder = "/视频/作品",
          .avid = "170001",
          .parts = 3},
         TaskState::Of(TaskPhase::Queued)},
        {{.videoUrl = "https://m/2.mp4",
          .episodeTitle = "镜像",
          .cid = "102",
          .origin = TaskOrigin::AutoTask,
          .mirror = true,
          .avid = "85440373",
          .parts = 1,
          .listKey = "fav:345"},
         TaskState::Failed(FailedStep::AudioStream, FailureKind::HttpStatus, "ERROR 404: x.", 404)},
        {{.videoUrl = "v", .audioUrl = "a", .episodeTitle = "停", .cid = "103"},
         TaskState::Of(TaskPhase::Stopped)},
        {{.videoUrl = "v", .audioUrl = "a", .episodeTitle = "取消", .cid = "104"},
         TaskState::Of(TaskPhase::Cancelled)},
        {{.videoUrl = "v", .audioUrl = "a", .episodeTitle = "合并", .cid = "105"},
         TaskState::Failed(FailedStep::Merge, FailureKind::JoinFailed, "bad input")},
        {{.videoUrl = "v", .audioUrl = "a", .episodeTitle = "暂停", .cid = "106"},
         TaskState::Of(TaskPhase::Paused)},
    };
}

// A paused row keeps the state an older build knows ("stopped") and says the pause beside it;
// a stopped row says no pause.
TEST(TaskQueueFileTest, APausedRowStaysAStoppedRowForAReaderThatKnowsNoPause) {
    const std::vector<KeptTask> rows{
        {{.episodeTitle = "暂停", .cid = "1"}, TaskState::Of(TaskPhase::Paused)},
        {{.episodeTitle = "停", .cid = "2"}, TaskState::Of(TaskPhase::Stopped)}};
    const nlohmann::json file = nlohmann::json::parse(QueueFileText(rows));
    EXPECT_EQ(file["format"], 1);
    EXPECT_EQ(file["tasks"][0]["state"], "stopped");
    EXPECT_EQ(file["tasks"][0]["paused"], true);
    EXPECT_EQ(file["tasks"][1]["state"], "stopped");
    EXPECT_FALSE(file["tasks"][1].contains("paused"));

    // The pause counts only beside a stop: on any other state it is noise.
    const auto read = ParseQueueFile(R"({"format":1,"tasks":[
        {"cid":"1","state":"stopped","paused":true},
        {"cid":"2","state":"waiting","paused":true},
        {"cid":"3","state":"stopped","paused":"yes"}]})");
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 3u);
    EXPECT_EQ(read->at(0).state.phase, TaskPhase::Paused);
    EXPECT_EQ(read->at(1).state.phase, TaskPhase::Queued);
    EXPECT_EQ(read->at(2).state.phase, TaskPhase::Stopped);
}

TEST(TaskQueueFileTest, EveryKindOfRowComesBackAsItWent) {
    test::TempDir dir;
    const std::string path = dir / "taskQueue.json";
    ASSERT_TRUE(SaveQueueFile(path, EveryKind()));
    const LoadedQueue loaded = LoadQueueFile(path);
    EXPECT_FALSE(loaded.broken);
    EXPECT_EQ(loaded.rows, EveryKind());

#ifndef _WIN32
    // Addresses may carry the user's cookie: the file is for its owner's eyes only (on Windows
    // the per-user folder's access list sees to that).
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
}

TEST(TaskQueueFileTest, MissingEmptyAndBrokenFiles) {
    test::TempDir dir;
    const std::string path = dir / "taskQueue.json";
    EXPECT_TRUE(LoadQueueFile(path).rows.empty());
    EXPECT_FALSE(LoadQueueFile(path).broken);
    test::WriteFile(path, "");
    EXPECT_FALSE(LoadQueueFile(path).broken);

    // Not a queue: read as none, and kept aside rather than overwritten by the next save.
    test::WriteFile(path, R"({"format":1,"tasks":[{"cid":"1","state":"wai)");
    const LoadedQueue broken = LoadQueueFile(path);
    EXPECT_TRUE(broken.broken);
    EXPECT_TRUE(broken.rows.empty());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(test::ReadFile(path + ".broken"), R"({"format":1,"tasks":[{"cid":"1","state":"wai)");

    for (const char* text : {"[]", R"({"format":2,"tasks":[]})", R"({"format":1})", "null"})
        EXPECT_FALSE(ParseQueueFile(text).has_value()) << text;
}

// Neither read nor moved aside: what is there stays, and nothing is read from a link's target.
TEST(TaskQueueFileTest, AFileThatIsNoRegularOneOrTooLargeIsRefusedAndLeftAlone) {
    for (const test::RefusedKind kind : test::AllRefusedKinds()) {
        SCOPED_TRACE(test::NameOf(kind));
        test::TempDir dir;
        const std::string path = dir / "taskQueue.json";
        const std::string queue = QueueFileText(EveryKind());
        test::MakeRefused(path, kind, kMaxQueueFileBytes, queue);
        const LoadedQueue loaded = LoadQueueFile(path);
        EXPECT_TRUE(loaded.refused);
        EXPECT_FALSE(loaded.broken);
        EXPECT_TRUE(loaded.rows.empty());
        EXPECT_FALSE(fs::exists(path + ".broken"));
        EXPECT_TRUE(test::StillRefusedAsMade(path, kind, kMaxQueueFileBytes, queue));
    }
}

TEST(TaskQueueFileTest, RowsItCannotReadAreLeftOutAndBadTextIsMended) {
    const auto rows = ParseQueueFile(R"({"format":1,"tasks":[
        {"cid":"1","state":"waiting","episodeTitle":"a"},
        {"cid":"","state":"waiting"},
        {"cid":"3","state":"finished"},
        {"cid":"4","state":"failed","failure":{"step":"nonsense","kind":7}},
        {"cid":5,"state":"waiting"},
        "text"]})");
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->at(0).request.cid, "1");
    EXPECT_EQ(rows->at(1).state, TaskState::Failed(FailedStep::Merge));

    // A title that is not UTF-8 does not cost the queue.
    std::vector<KeptTask> odd{{{.episodeTitle = "a\xff"
                                                "b",
                                .cid = "9"},
                               TaskState::Of(TaskPhase::Queued)}};
    const auto back = ParseQueueFile(QueueFileText(odd));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ(back->at(0).request.cid, "9");
}

// Two versions of a long queue, so that a write takes a while.
std::vector<KeptTask> Version(char mark) {
    std::vector<KeptTask> rows;
    for (int i = 0; i < 400; ++i) {
        rows.push_back({{.videoUrl = "https://v/" + std::string(300, mark),
                         .episodeTitle = std::string(1, mark) + std::to_string(i),
                         .cid = std::to_string(i)},
                        TaskState::Of(TaskPhase::Queued)});
    }
    return rows;
}

#ifndef _WIN32
// A child killed in the middle of its write: fork, signals and rlimits, POSIX only.
TEST(TaskQueueFileTest, AProgramKilledWhileWritingLeavesTheOldOrTheNewQueue) {
    test::TempDir dir;
    const std::string path = dir / "taskQueue.json";
    const std::vector<KeptTask> a = Version('a');
    const std::vector<KeptTask> b = Version('b');
    ASSERT_TRUE(SaveQueueFile(path, a));
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) (void)SaveQueueFile(path, i % 2 == 0 ? b : a);
        }
        // Somewhere in the middle of one of its writes.
        std::this_thread::sleep_for(std::chrono::milliseconds(15 + 7 * round));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        const LoadedQueue loaded = LoadQueueFile(path);
        ASSERT_FALSE(loaded.broken) << "round " << round;
        EXPECT_TRUE(loaded.rows == a || loaded.rows == b) << "round " << round;
    }
}

TEST(TaskQueueFileTest, AWriteCutOffHalfWayKeepsTheOldQueue) {
    test::TempDir dir;
    const std::string path = dir / "taskQueue.json";
    ASSERT_TRUE(SaveQueueFile(path, Version('a')));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file-size limit kills the process in the middle of its write, as kill -9 would.
        struct rlimit limit {
            4096, 4096
        };
        std::signal(SIGXFSZ, SIG_DFL);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        (void)SaveQueueFile(path, Version('b'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(LoadQueueFile(path).rows, Version('a'));
}
#endif

}  // namespace
}  // namespace ferrodot
