/*
 * Drives the auto task panel as a user would, through the main window's buttons, boxes and
 * signals, and checks the rows shown, the list file, the dialogs and the requests sent.
 * AutoTaskPanelTest joins a real window, controller and HTTP client to a fake parsing service,
 * recorded dialogs and a temporary folder. A test scripts the service's answers first, writes a
 * list file where it needs one, builds the controller and then acts. Results that may arrive later
 * are awaited with WaitUntil or WaitForRequests instead of being read at once.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "app/background_threads.h"
#include "app/clock.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "app/run_slot.h"
#include "app/settings_store.h"
#include "autotask/auto_task.h"
#include "download/queue_timer.h"
#include "download/task_list_view.h"
#include "download/task_table.h"
#include "net/http_client.h"
#include "net/url_encoding.h"
#include "service_client/parse_service.h"
#include "support/fake_parsing_service.h"
#include "support/log_lines.h"
#include "support/memory_user_values.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "ui/auto_task_controller.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

namespace ferrodot {
namespace {

using test::ReadFile;
using test::WriteFile;

// TaskTable needs a view and a timer to be constructed; these tests look at neither, so both do
// nothing.
class NullTaskView final : public TaskListView {
  public:
    void AppendTaskRow(int, const std::string&, const TaskState&) override {}
    void SetTaskState(int, const TaskState&) override {}
    void RemoveTaskRow(int) override {}
};

class NullTimer final : public QueueTimer {
  public:
    void SetPeriod(std::chrono::milliseconds) override {}
};

// A missing row gives an empty text, so a comparison fails with a message instead of reading
// through a null item.
std::string Cell(QTreeWidget* view, int row, int column) {
    QTreeWidgetItem* item = view->topLevelItem(row);
    return item ? item->text(column).toStdString() : "";
}

// Members are destroyed in reverse order of declaration, so the controller goes before the window,
// threads, tasks and run slot it was built with, and the temporary folder goes last. Keep that
// order when adding members.
class AutoTaskPanelTest : public ::testing::Test {
  protected:
    AutoTaskPanelTest() {
        // Entry 0 is the default endpoint and entry 1 the fake service. The second argument is the
        // entry's data, not its position.
        box()->addItem(QString::fromUtf8("默认接口"), -1);
        box()->addItem(QString::fromStdString(parsing.Endpoint()), 1);
        box()->setCurrentIndex(1);
        preferences.UseEndpoint(parsing.Endpoint());
        // Names under .invalid do not resolve, so a request sent to the default endpoint by
        // mistake reaches no real server.
        preferences.SetDefaultEndpoint("http://default.invalid/api");
    }

    QComboBox* box() { return window.endpointBox(); }
    QTreeWidget* view() { return window.autoTaskList(); }
    // Built on first use, so a test can prepare the list file beforehand. A test that only clicks
    // buttons must still call this first, as the fixture does not.
    AutoTaskController& Controller() {
        if (!controller) {
            controller = std::make_unique<AutoTaskController>(AutoTaskParts{
                window, listPath, Services{logger, dialogs, preferences, threads, clock}, service,
                tasks, run});
        }
        return *controller;
    }
    void SelectRow(int row) {
        // Sets the current item and the selection both, so the row counts as chosen by either
        // measure.
        view()->setCurrentItem(view()->topLevelItem(row));
        view()->topLevelItem(row)->setSelected(true);
    }

    test::TempDir dir;
    std::string listPath = dir / "ferrodotList.txt";
    SystemClock clock;
    Logger logger{clock};
    test::RecordingDialogs dialogs;
    test::FakeParsingService parsing;
    SettingsStore settings{dir / "ferrodot.ini"};
    test::MemoryUserValues userValues;
    Preferences preferences{settings, userValues};
    DefaultHttpClient http;
    ParseService service{http, preferences,
                         ServiceIdentity{"Key0123456789abc", "6.4", "agent", "https://site.test",
                                         "https://builtin.invalid/api"}};
    MainWindow window;
    NullTaskView taskView;
    NullTimer timer;
    BackgroundThreads threads;
    TaskTable tasks{taskView, timer, threads};
    RunSlot run{threads};
    std::unique_ptr<AutoTaskController> controller;  // first to go: it waits for its threads
};

TEST_F(AutoTaskPanelTest, LoadShowsTheFourColumns) {
    // The box has only the entries 0 and 1, so the third line's 7 points at none. The lines are
    // joined by CRLF, with none after the last.
    WriteFile(listPath, AutoTaskLine({"番剧A", "123", 0}) + "\r\n" + AutoTaskLine({"B", "456", 1}) +
                            "\r\n" + AutoTaskLine({"C", "789", 7}));
    // The fixture selects entry 1. Moving to 0 lets the out-of-range row show that it follows the
    // selection.
    box()->setCurrentIndex(0);
    Controller().LoadAutoTaskList();
    ASSERT_TRUE(test::WaitUntil([&] { return view()->topLevelItemCount() == 3; }));
    EXPECT_EQ(Cell(view(), 0, 0), "1");
    EXPECT_EQ(Cell(view(), 0, 1), "番剧A");
    EXPECT_EQ(Cell(view(), 0, 2), "123");
    EXPECT_EQ(Cell(view(), 0, 3), "默认接口");
    EXPECT_EQ(Cell(view(), 1, 3), parsing.Endpoint());
    // The first column counts from one, so row 2 shows "3".
    EXPECT_EQ(Cell(view(), 2, 0), "3");
    EXPECT_EQ(Cell(view(), 2, 3), "默认接口") << "out of range: the selected entry";
}

TEST_F(AutoTaskPanelTest, AddButtonSubscribesTheLinkInTheLinkBox) {
    parsing.Answer("auto",
                   R"({"code":200,"data":{"bangumi":true,"title":"番剧A","season_id":123}})");
    Controller();
    window.linkEdit()->setText(QStringLiteral("https://site.test/bangumi/play/ss123"));
    window.addAutoTaskButton()->click();
    ASSERT_TRUE(test::WaitUntil([&] { return view()->topLevelItemCount() == 1; }));
    EXPECT_EQ(Cell(view(), 0, 3), parsing.Endpoint());
    // The stored 1 is the position of the selected entry, and the numeric season_id of the answer
    // is kept as text.
    EXPECT_EQ(ReadFile(listPath), AutoTaskLine({"番剧A", "123", 1}));
    const std::string body = parsing.Requests().at(0).raw.body;
    // The closing & makes this match the whole value; "qn=800" would not pass.
    EXPECT_NE(body.find("&qn=80&"), std::string::npos) << body;
}

TEST_F(AutoTaskPanelTest, AddButtonReadsShareTextAndBareIdsAsAParseDoes) {
    parsing.Answer("auto",
                   R"({"code":200,"data":{"bangumi":true,"title":"番剧A","season_id":123}})");
    Controller();
    for (const char* text : {"ss123", "【番剧A】 https://site.test/bangumi/play/ss123"}) {
        // Without this the first round's request would satisfy the wait below, and at(0) would
        // show the old one.
        parsing.ClearRequests();
        window.linkEdit()->setText(QString::fromUtf8(text));
        window.addAutoTaskButton()->click();
        ASSERT_TRUE(parsing.WaitForRequests(1)) << text;
        // Compared in encoded form: both the bare id and the share text must lead to the same
        // season address.
        EXPECT_EQ(parsing.Requests().at(0).Param("url"),
                  UrlEncode("https://site.test/bangumi/play/ss123"))
            << text;
    }
}

TEST_F(AutoTaskPanelTest, DeleteAndChangeWorkOnTheSelectedRow) {
    WriteFile(listPath, AutoTaskLine({"番剧A", "123", 0}) + "\r\n" + AutoTaskLine({"B", "456", 0}));
    Controller().LoadAutoTaskList();
    ASSERT_TRUE(test::WaitUntil([&] { return view()->topLevelItemCount() == 2; }));

    // No row has been selected yet, so the click can only bring up the notice.
    window.deleteAutoTaskButton()->click();
    EXPECT_EQ(dialogs.Last().text, "你还没有选中任务");

    SelectRow(1);
    box()->setCurrentIndex(1);
    window.changeTaskEndpointButton()->click();
    EXPECT_EQ(dialogs.Last().text, "选中任务的接口已修改");
    // The file is read after the cell has changed. Only the second line differs, its endpoint
    // going from 0 to 1.
    ASSERT_TRUE(test::WaitUntil([&] { return Cell(view(), 1, 3) == parsing.Endpoint(); }));
    EXPECT_EQ(ReadFile(listPath),
              AutoTaskLine({"番剧A", "123", 0}) + "\r\n" + AutoTaskLine({"B", "456", 1}));

    SelectRow(0);
    // Must be queued before the click, because the recorded box answers at once from its script;
    // an unscripted OK/Cancel box would answer Cancel.
    dialogs.QueueAnswer(DialogAnswer::Ok);
    window.deleteAutoTaskButton()->click();
    EXPECT_EQ(dialogs.Last().text, "确定要删除自动任务 《番剧A》吗？");
    ASSERT_TRUE(test::WaitUntil([&] { return view()->topLevelItemCount() == 1; }));
    // The remaining row is renumbered: B stood at 2 and now shows 1.
    EXPECT_EQ(Cell(view(), 0, 0), "1");
    EXPECT_EQ(Cell(view(), 0, 1), "B");
}

TEST_F(AutoTaskPanelTest, DoubleClickOpensTheSeasonWithItsEndpoint) {
    WriteFile(listPath, AutoTaskLine({"番剧A", "123", 0}) + "\r\n" + AutoTaskLine({"B", "456", 1}));
    Controller().LoadAutoTaskList();
    ASSERT_TRUE(test::WaitUntil([&] { return view()->topLevelItemCount() == 2; }));
    QSignalSpy parses(&window, &MainWindow::parseClicked);

    // Starts on the other entry, so that the move to 1 for the second row can be seen.
    box()->setCurrentIndex(0);
    // Emitted directly in place of a mouse double click; the argument is the row, counted from
    // zero.
    emit window.autoTaskActivated(1);
    EXPECT_EQ(window.linkEdit()->text().toStdString(), "https://site.test/bangumi/play/ss456");
    EXPECT_EQ(box()->currentIndex(), 1);
    EXPECT_EQ(preferences.CurrentEndpoint(), parsing.Endpoint());
    EXPECT_EQ(parses.count(), 1);

    // The first row has endpoint 0, so both the box and the preferences must go back to the
    // default. The spy's count goes from 1 to 2, one parse for each activation.
    emit window.autoTaskActivated(0);
    EXPECT_EQ(box()->currentIndex(), 0);
    EXPECT_EQ(preferences.CurrentEndpoint(), "http://default.invalid/api");
    EXPECT_EQ(parses.count(), 2);
}

TEST_F(AutoTaskPanelTest, RunButtonStartsOneRunAtATime) {
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    // Holds the answer back until `open` is set, which keeps the first run going while the second
    // click is made. The handler refers to locals of this test, so the run has to end before they
    // go.
    parsing.Answer("auto", [&](const test::ServiceRequest&) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return open; });
        return test::FakeResponse{200, R"({"code":404,"msg":"无"})", "application/json"};
    });
    WriteFile(listPath, AutoTaskLine({"番剧A", "123", 1}));
    Controller().LoadAutoTaskList();
    window.runAutoTasksButton()->click();
    // The request shows that the first run has reached the service; clicking sooner would prove
    // less.
    ASSERT_TRUE(parsing.WaitForRequests(1));
    window.runAutoTasksButton()->click();
    EXPECT_EQ(dialogs.Last().text, "自动任务正在进行中，请勿重复启动！");
    EXPECT_EQ(dialogs.Last().caption, "提示");
    {
        // Set under the mutex, so the handler cannot test `open`, miss the notification and then
        // sleep on.
        std::lock_guard lock(mutex);
        open = true;
    }
    released.notify_all();
    ASSERT_TRUE(test::WaitUntil([&] { return !run.IsRunning(); }));
}

// A later start's -a handed on to this window: it starts a run when none goes, and says so; it
// asks nothing while one goes (nobody may be there to answer), and never takes up -e.
TEST_F(AutoTaskPanelTest, ARunHandedOnStartsUnlessOneGoesAndAsksNothing) {
    test::LogLines lines;
    logger.SetSink(&lines);
    // Counts the messages containing the text, so the checks below also notice one logged twice.
    auto logged = [&](const std::string& text) {
        const auto messages = lines.Messages();
        return std::count_if(messages.begin(), messages.end(), [&](const std::string& message) {
            return message.find(text) != std::string::npos;
        });
    };
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    parsing.Answer("auto", [&](const test::ServiceRequest&) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return open; });
        return test::FakeResponse{200, R"({"code":404,"msg":"无"})", "application/json"};
    });
    WriteFile(listPath, AutoTaskLine({"番剧A", "123", 1}));
    Controller().LoadAutoTaskList();

    // `true` is a start that also asked for -e; the log must say once that it was not taken up.
    Controller().StartHandedOnRun(true);
    ASSERT_TRUE(parsing.WaitForRequests(1));
    EXPECT_EQ(logged("另一次启动要求执行自动任务，在此窗口中执行"), 1);
    EXPECT_EQ(logged("完成后不会自动退出（-e 未采用）"), 1);
    // The first run is still held in the fake service's handler, so this start is turned away with
    // a log line.
    Controller().StartHandedOnRun(false);
    EXPECT_EQ(logged("自动任务正在进行中，不再重复启动"), 1);
    // The text is part of the message counted above, so a count still at 1 means the second start
    // added none.
    EXPECT_EQ(logged("-e 未采用"), 1) << "only the start that asked for it";
    // Covers both starts, as nothing clears the records in between.
    EXPECT_TRUE(dialogs.Records().empty());
    EXPECT_FALSE(preferences.Options().autoExit);
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    released.notify_all();
    ASSERT_TRUE(test::WaitUntil([&] { return !run.IsRunning(); }));
    // The logger belongs to the fixture and outlives the local `lines`, so the pointer is taken
    // back before `lines` is destroyed.
    logger.SetSink(nullptr);
}

}  // namespace
}  // namespace ferrodot
