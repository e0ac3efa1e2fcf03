#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "download/task_queue_file.h"
#include "net/text_encoding.h"
#include "startup/application.h"
#include "support/memory_user_values.h"
#include "support/recording_dialogs.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

namespace ferrodot {
namespace {

KeptTask Row(int number, TaskPhase phase) {
    const std::string id = std::to_string(number);
    return {{.videoUrl = "http://127.0.0.1:9/" + id,
             .audioUrl = "http://127.0.0.1:9/a" + id,
             .episodeTitle = "第" + id + "话",
             .cid = id},
            TaskState::Of(phase)};
}

// The program started over a kept queue of many ended rows, a paused one and the rows that
// still wait; nothing runs (0 tasks at once), so the list stays as restored.
class TaskListRestoreTest : public testing::Test {
  protected:
    StartupOptions Startup() {
        StartupOptions options = test::PortableStartup(root.path());
        test::WriteFile(root / "program/ferrodot.ini",
                        Utf8ToLocal("[下载]\r\n目录=" + root / "save" + "\r\n同时任务数=0\r\n"));
        return options;
    }

    test::TempDir root;
    test::RecordingDialogs dialogs;
    test::MemoryUserValues userValues;
    test::FixedClock clock{2024, 5, 7, 9, 5, 3};
};

TEST_F(TaskListRestoreTest, TheRowsThatGoOnAreInViewAndAPausedRowSaysSo) {
    // More waiting rows than the list shows: the first of them, which start first, are what
    // the user wants to see, not the last one added.
    std::vector<KeptTask> kept;
    for (int i = 1; i <= 13; ++i) kept.push_back(Row(i, TaskPhase::Stopped));
    kept.push_back(Row(14, TaskPhase::Paused));
    for (int i = 15; i <= 44; ++i) kept.push_back(Row(i, TaskPhase::Queued));
    StartupOptions startup = Startup();
    ASSERT_TRUE(SaveQueueFile(root / "program/taskQueue.json", kept));

    Application app(std::move(startup), dialogs, userValues, clock);
    ASSERT_EQ(app.Start(), std::nullopt);
    app.window().show();
    QTreeWidget& tasks = *app.window().taskList();
    ASSERT_TRUE(test::WaitUntil([&] { return tasks.topLevelItemCount() == 44; }));
    test::ProcessEvents();

    EXPECT_EQ(tasks.topLevelItem(13)->text(2).toStdString(), "已暂停");
    EXPECT_EQ(tasks.topLevelItem(0)->text(2).toStdString(), "已终止");
    const QRect shown = tasks.viewport()->rect();
    ASSERT_GT(tasks.visualItemRect(tasks.topLevelItem(0)).height() * 44, shown.height())
        << "the list must be too short for all rows, or the test shows nothing";
    for (int index = 14; index < 17; ++index) {
        const QRect rect = tasks.visualItemRect(tasks.topLevelItem(index));
        EXPECT_TRUE(shown.contains(rect)) << "row " << index + 1 << " at " << rect.y();
    }
    app.Shutdown();
}

}  // namespace
}  // namespace ferrodot
