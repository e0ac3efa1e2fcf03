/*
 * Feeds task states to TaskListAdapter and checks what the list then shows: cell texts, painted
 * pixels, tool tips and the signal for a finished queue. Rows are addressed by task id when states
 * are set but by position when items are read, and the ids here run from 1 while positions run
 * from 0. Pending events are processed after a change before the result is read.
 */
#include "ui/task_list_adapter.h"

#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "download/task_state.h"
#include "ui/main_window.h"
#include "ui/task_progress_delegate.h"
#include "ui_fixture.h"

namespace ferrodot {
namespace {

constexpr int kStatus = 2;
constexpr int kSpeed = 3;

TEST(TaskListAdapterTest, DownloadingRowPaintsItsShareBehindTheText) {
    MainWindow window;
    QTreeWidget* list = window.taskList();
    TaskListAdapter adapter(list);
    adapter.AppendTaskRow(1, "第一集", TaskState::Of(TaskPhase::Queued));
    adapter.SetTaskState(1, TaskState::StreamProgress(40, 50));  // 45 %
    window.show();
    test::ProcessEvents();
    QTreeWidgetItem* item = list->topLevelItem(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(kStatus).toStdString(), "下载中(V:40%)(A:50%)");
    // A selected or current row could be painted with highlight or focus colours and spoil the
    // pixel comparison.
    list->clearSelection();
    list->setCurrentItem(nullptr);

    // The item's rectangle spans the whole row; crossing it with the header section of the status
    // column leaves just that cell.
    const QRect cell = list->visualItemRect(item).intersected(
        QRect(list->header()->sectionViewportPosition(kStatus), 0,
              list->header()->sectionSize(kStatus), list->viewport()->height()));
    const QImage image = list->viewport()->grab().toImage();
    const int y = cell.bottom() - 2;  // the bar's last line, under the text
    // Samples the cell at a share of its width, 1 pixel in from either edge: in a cell 140 wide,
    // 0.40 gives left + 1 + 55.
    auto at = [&](double share) {
        return image.pixelColor(cell.left() + 1 + static_cast<int>((cell.width() - 2) * share), y);
    };
    // The bar ends at 0.45, so 0.05 and 0.40 lie inside it, 0.55 and 0.95 outside.
    EXPECT_EQ(at(0.05), at(0.40));  // the bar
    EXPECT_EQ(at(0.55), at(0.95));  // the rest of the cell
    EXPECT_NE(at(0.40), at(0.55));

    // Once the row joins, the bar goes.
    adapter.SetTaskState(1, TaskState::Of(TaskPhase::Merging));
    test::ProcessEvents();
    const QImage after = list->viewport()->grab().toImage();
    // A quarter of the way in was bar colour before. at() still reads the first image, so this
    // compares with the empty part from then.
    EXPECT_EQ(after.pixelColor(cell.left() + cell.width() / 4, y), at(0.95));
}

TEST(TaskListAdapterTest, SpeedColumnAndQueueEnd) {
    QTreeWidget list;
    list.setColumnCount(4);
    TaskListAdapter adapter(&list);
    QSignalSpy finished(&adapter, &TaskListAdapter::queueFinished);
    adapter.AppendTaskRow(1, "a", TaskState::Of(TaskPhase::Queued));
    adapter.AppendTaskRow(2, "b", TaskState::Of(TaskPhase::Queued));
    adapter.SetTaskState(1, TaskState::Of(TaskPhase::Starting));
    TaskState downloading = TaskState::MirrorProgress(10);
    // 3.2 times 1024 * 1024 bytes reads as 3.2 MB/s, and 12 seconds as 00:12.
    downloading.bytesPerSecond = 3.2 * 1024 * 1024;
    downloading.secondsLeft = 12;
    adapter.SetTaskState(1, downloading);
    test::ProcessEvents();
    QTreeWidgetItem* first = list.topLevelItem(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(kSpeed).toStdString(), "3.2 MB/s 00:12");

    adapter.SetTaskState(1, TaskState::Finished(3));
    test::ProcessEvents();
    EXPECT_EQ(first->text(kSpeed), QString());
    EXPECT_EQ(finished.count(), 0);  // row 2 still waits
    // A stopped row counts as done, so the queue ends with it.
    adapter.SetTaskState(2, TaskState::Of(TaskPhase::Stopped));
    test::ProcessEvents();
    EXPECT_EQ(finished.count(), 1);
}

// At the status column's width as the window sets it, a failed row shows its reason whole
// (only a reason too long for the cell alone is cut at its end); the tool tip has everything.
TEST(TaskListAdapterTest, AFailedRowShowsItsReasonAtTheDefaultWidth) {
    MainWindow window;
    QTreeWidget* list = window.taskList();
    TaskListAdapter adapter(list);
    const std::string longMessage(60, 'x');
    // reason is the text the cell must contain; empty means that only the step is shown.
    const struct {
        TaskState state;
        std::string reason;
    } cases[] = {
        {TaskState::Failed(FailedStep::VideoStream, FailureKind::DiskFull), "磁盘空间不足"},
        {TaskState::Failed(FailedStep::AudioStream, FailureKind::TimedOut), "连接超时"},
        {TaskState::Failed(FailedStep::StartMerge, FailureKind::NoPermission), "没有写入权限"},
        {TaskState::Failed(FailedStep::StreamAddress, FailureKind::HttpStatus, "", 403),
         "服务器返回 HTTP 403"},
        {TaskState::Failed(FailedStep::StartDownloader, FailureKind::ProgramMissing, "wget"),
         "找不到 wget"},
        {TaskState::Failed(FailedStep::StreamAddress, FailureKind::ServiceMessage, longMessage),
         "解析服务：" + longMessage},
        {TaskState::Failed(FailedStep::Merge), ""},
    };
    int row = 0;
    for (const auto& c : cases) adapter.AppendTaskRow(++row, "第一集", c.state);
    window.show();
    test::ProcessEvents();
    auto* delegate = dynamic_cast<TaskProgressDelegate*>(list->itemDelegateForColumn(kStatus));
    ASSERT_NE(delegate, nullptr);
    // The texts checked below have to fit this default width, so a change to it stops the test
    // here.
    ASSERT_EQ(list->columnWidth(kStatus), 140);

    row = 0;
    for (const auto& c : cases) {
        QTreeWidgetItem* item = list->topLevelItem(row++);
        ASSERT_NE(item, nullptr);
        const QModelIndex index = list->indexFromItem(item, kStatus);
        // Filled in by hand with the list's font and the real cell rectangle, since no view is
        // painting here.
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.widget = list;
        option.rect = list->visualRect(index);
        const std::string shown = delegate->ShownText(option, index).toStdString();
        const std::string step = StatusText(c.state);
        EXPECT_NE(item->toolTip(kStatus).toStdString().find(step), std::string::npos);
        // Sizes are in UTF-8 bytes: 磁盘空间不足 has 18, the service message 15 + 60 = 75, so 40
        // separates the reasons shown whole from the one cut short.
        if (c.reason.empty()) {
            EXPECT_EQ(shown, step);
        } else if (c.reason.size() < 40) {
            EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
            EXPECT_NE(item->toolTip(kStatus).toStdString().find(c.reason), std::string::npos);
        } else {
            EXPECT_EQ(shown.rfind("解析服务：xx", 0), 0u) << shown;
            EXPECT_TRUE(shown.ends_with("…")) << shown;
        }
        EXPECT_LE(option.fontMetrics.horizontalAdvance(QString::fromStdString(shown)),
                  option.rect.width())
            << shown;
    }
}

}  // namespace
}  // namespace ferrodot
