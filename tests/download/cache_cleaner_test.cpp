/*
 * Checks which files of a download folder a cache cleaning deletes, first through CleanCacheFolder
 * alone and then through CacheCleaner with its question to the user. The first test names a task
 * id to spare and compares the returned count with the files left on disk. The second queues an
 * answer, starts the cleaning and waits for the background work before it looks at the folder.
 */
#include "download/cache_cleaner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/background_threads.h"
#include "app/preferences.h"
#include "app/settings_store.h"
#include "download/task_table.h"
#include "os/file_ops.h"
#include "support/memory_user_values.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "task_table_fakes.h"

namespace ferrodot {
namespace {

using test::WriteFile;

bool Exists(const std::string& path) {
    return FileSize(path).has_value();
}

TEST(CleanCacheFolder, DeletesStreamsAndTemporaryJoinsOnlyInTheFolderItself) {
    test::TempDir dir;
    for (const char* name :
         {"a.video.m4s", "a.audio.m4s", "a.tmp.mp4", "a.mirror.mp4", "a.srt", "Title.mp4",
          "b.video.m4s", "b.tmp.avi", "a.video.m4s.aria2", "c.mirror.mp4", "c.mirror.mp4.aria2",
          "d.audio.m4s.aria2__temp", "b.video.m4s.aria2"}) {
        WriteFile(dir / name, "x");
    }
    std::filesystem::create_directory(dir / "sub");
    WriteFile(dir / "sub/c.video.m4s", "x");

    // The set names ids whose files stay, so b.video.m4s, b.tmp.avi and b.video.m4s.aria2 survive
    // although files of the same kinds go for a. Of the 13 files above, 7 are deleted: four of a,
    // two of c and one of d.
    EXPECT_EQ(CleanCacheFolder(dir.path(), {"b"}), 7);
    // A mirror file goes only with its control file: without it, its gaps would pass for data.
    for (const char* gone : {"a.video.m4s", "a.audio.m4s", "a.tmp.mp4", "a.video.m4s.aria2",
                             "c.mirror.mp4", "c.mirror.mp4.aria2", "d.audio.m4s.aria2__temp"}) {
        EXPECT_FALSE(Exists(dir / gone)) << gone;
    }
    for (const char* kept : {"a.mirror.mp4", "a.srt", "Title.mp4", "b.video.m4s", "b.tmp.avi",
                             "b.video.m4s.aria2", "sub/c.video.m4s"}) {
        EXPECT_TRUE(Exists(dir / kept)) << kept;
    }
    // A folder that does not exist gives a count of 0 and no error.
    EXPECT_EQ(CleanCacheFolder(dir / "missing", {}), 0);
}

TEST(CacheCleaner, AsksFirstAndCleansTheSaveFolderOnOk) {
    test::TempDir dir;
    SettingsStore settings;  // no file
    test::MemoryUserValues userValues;
    Preferences preferences{settings, userValues};
    preferences.SetSaveFolder(dir.path());
    test::RecordingTaskList list;
    test::RecordingTimer timer;
    BackgroundThreads threads;
    TaskTable table(list, timer, threads);
    test::RecordingDialogs dialogs;
    CacheCleaner cleaner(dialogs, preferences, table, threads);

    WriteFile(dir / "1.video.m4s", "x");
    // A question that runs out of time counts as a no, so the file must outlast this first call.
    dialogs.QueueAnswer(DialogAnswer::TimedOut);
    cleaner.CleanCache();
    // Without this wait the check below could look at the folder before the background work is
    // over.
    cleaner.WaitForAll();
    EXPECT_TRUE(Exists(dir / "1.video.m4s"));

    dialogs.QueueAnswer(DialogAnswer::Ok);
    cleaner.CleanCache();
    cleaner.WaitForAll();
    EXPECT_FALSE(Exists(dir / "1.video.m4s"));

    const auto boxes = dialogs.Records();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "确认要清理下载缓存吗？\r\n清理后当前进度将丢失");
    EXPECT_EQ(boxes[0].caption, "清理缓存");
    EXPECT_EQ(boxes[0].buttons, DialogButtons::OkCancel);
    EXPECT_EQ(boxes[0].timeout, std::chrono::milliseconds(5000));
}

}  // namespace
}  // namespace ferrodot
