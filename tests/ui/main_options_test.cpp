/*
 * Drives the main window's controls as a user would and checks where each change ends up. The
 * controller listens to the window and passes changes on to Preferences, which the workers read;
 * most options also go to the settings file at once, while the save folder and the automatic exit
 * do not. LoadConfig is not called, so the controls start with the values the window is built
 * with. The later tests check the window's own make-up: item lists, object names, captions and
 * columns.
 */
#include "ui/main_options_controller.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/background_threads.h"
#include "app/clock.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "app/settings_store.h"
#include "support/memory_user_values.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/settings_window.h"
#include "ui_fixture.h"

namespace ferrodot {
namespace {

// The window is declared before the controller that is bound to it, so it is built first and
// destroyed last. The window is not shown here; a test that needs it on the screen calls show()
// itself.
class MainOptionsTest : public testing::Test {
  protected:
    // The fallback "<missing>" tells a key that was not written from one written with an empty
    // value.
    std::string Stored(const char* key) { return settings.ReadIni("下载", key, "<missing>"); }

    test::TempDir folder;
    SettingsStore settings{folder / "ferrodot.ini"};
    test::MemoryUserValues userValues;
    Preferences preferences{settings, userValues};
    test::RecordingDialogs dialogs;
    SystemClock clock;
    Logger logger{clock};
    BackgroundThreads threads;
    MainWindow window;
    MainOptionsController controller{window,
                                     Services{logger, dialogs, preferences, threads, clock}};
};

// A null `key` means that the action must store nothing at all; `stored` is then not looked at.
struct ControlCase {
    const char* name;
    std::function<void(MainWindow&)> act;  // what the user does
    const char* key;                       // in section 下载
    const char* stored;
};

class OptionControl : public MainOptionsTest, public testing::WithParamInterface<ControlCase> {};

TEST_P(OptionControl, StoresItsKeyAtOnce) {
    GetParam().act(window);
    if (GetParam().key == nullptr) {
        // Checks for the file itself and not just for one key, so a write to any section would be
        // noticed.
        EXPECT_FALSE(std::filesystem::exists(folder / "ferrodot.ini"));
    } else {
        EXPECT_EQ(Stored(GetParam().key), GetParam().stored);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, OptionControl,
    testing::Values(
        ControlCase{"Quality",
                    [](MainWindow& w) {
                        w.qualityBox()->setFocus();
                        // Down moves from the first item, 1080P, to the second, 720P. A key press
                        // is used so that the change comes from the user's side and not from a
                        // call that sets the index.
                        QTest::keyClick(w.qualityBox(), Qt::Key_Down);
                    },
                    "质量", "720P"},
        ControlCase{"OutputFormat",
                    [](MainWindow& w) { QTest::keyClick(w.outputFormatBox(), Qt::Key_End); },
                    "输出格式", "mkv"},
        ControlCase{"ConcurrentTasksAsANumber",
                    [](MainWindow& w) {
                        w.concurrentTasksEdit()->clear();
                        // Typed key by key, because the box filters only what is typed; setText
                        // would let the "a" through. The letter is refused, so "3" is what gets
                        // stored.
                        QTest::keyClicks(w.concurrentTasksEdit(), "3a");
                    },
                    "同时任务数", "3"},
        ControlCase{"AutoFolderTicked", [](MainWindow& w) { w.autoFolderBox()->click(); },
                    "自动以视频标题创建目录", "真"},
        ControlCase{"SaveFolderWaitsForShutdown",
                    [](MainWindow& w) { QTest::keyClicks(w.saveFolderEdit(), "/x"); }, nullptr,
                    nullptr},
        ControlCase{"AutoExitIsNotStored", [](MainWindow& w) { w.autoExitBox()->click(); }, nullptr,
                    nullptr}),
    [](const testing::TestParamInfo<ControlCase>& info) { return info.param.name; });

TEST_F(MainOptionsTest, ThePanelButtonSwitchesTheModeAtOnce) {
    // The panel is shown when the window is built, so it is hidden first to make the first click
    // the one that opens it. This call does not emit the toggled signal, so the preferences change
    // only through the clicks.
    window.SetAutoTaskPanelShown(false);
    window.autoTaskPanelButton()->click();
    EXPECT_TRUE(preferences.AdvancedMode());
    // isVisibleTo asks whether the panel would be visible if the window were. isVisible would be
    // false here in either mode, since the window is not shown.
    EXPECT_TRUE(window.autoTaskPanel()->isVisibleTo(&window));
    window.autoTaskPanelButton()->click();
    EXPECT_FALSE(preferences.AdvancedMode());
    EXPECT_FALSE(window.autoTaskPanel()->isVisibleTo(&window));
}

// The values are read from Preferences with no save in between. This covers the two that are not
// written to the file at once, the folder and the automatic exit. End selects the last quality, 8K
// with code 127, and Down goes from mp4 to avi. The folder box starts empty, so the typed text is
// the whole value.
TEST_F(MainOptionsTest, TheUsersChangesReachTheWorkersAtOnce) {
    window.qualityBox()->setFocus();
    QTest::keyClick(window.qualityBox(), Qt::Key_End);
    QTest::keyClick(window.outputFormatBox(), Qt::Key_Down);
    window.concurrentTasksEdit()->clear();
    QTest::keyClicks(window.concurrentTasksEdit(), "4");
    window.autoFolderBox()->click();
    window.autoExitBox()->click();
    QTest::keyClicks(window.saveFolderEdit(), "/srv/v");
    const MainOptionValues values = preferences.Options();
    EXPECT_EQ(values.qualityText, "8K");
    EXPECT_EQ(values.qualityValue, 127);
    EXPECT_EQ(values.outputFormat, "avi");
    EXPECT_EQ(values.concurrentTasksText, "4");
    EXPECT_TRUE(values.autoFolder);
    EXPECT_TRUE(values.autoExit);
    EXPECT_EQ(values.saveFolder, "/srv/v");
}

TEST_F(MainOptionsTest, QualityItemsCarryTheServiceCodes) {
    // The newer qualities follow the first eight, so stored choices keep their meaning.
    const std::pair<const char*, int> expected[] = {
        {"1080P", 80},  {"720P", 64},      {"480P", 32},     {"360P", 16},
        {"720P60", 74}, {"1080P+", 112},   {"1080P60", 116}, {"4K", 120},
        {"HDR", 125},   {"杜比视界", 126}, {"8K", 127}};
    // Checked apart from the loop, which looks at eleven positions only and would not notice a
    // twelfth item.
    ASSERT_EQ(window.qualityBox()->count(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(window.qualityBox()->itemText(i).toStdString(), expected[i].first);
        EXPECT_EQ(window.qualityBox()->itemData(i).toInt(), expected[i].second);
    }
}

TEST_F(MainOptionsTest, OutputFormatsEndWithMkv) {
    QStringList formats;
    for (int i = 0; i < window.outputFormatBox()->count(); ++i)
        formats << window.outputFormatBox()->itemText(i);
    // The whole list is compared, so order counts too: the first format is the one selected when
    // nothing valid is stored.
    EXPECT_EQ(formats, QStringList({"mp4", "avi", "flv", "mkv"}));
}

// The mode starts at 0, so the four clicks give 1, 2, 3 and then 0 again. Caption, file and
// preferences are compared after each click, because all three must change together.
TEST_F(MainOptionsTest, SubtitleButtonCyclesThroughTheModes) {
    const std::pair<const char*, const char*> steps[] = {
        {"字幕:软", "1"}, {"字幕:硬", "2"}, {"字幕:外挂", "3"}, {"字幕:关", "0"}};
    for (const auto& [caption, stored] : steps) {
        window.subtitleButton()->click();
        EXPECT_EQ(window.subtitleButton()->text().toStdString(), caption);
        EXPECT_EQ(Stored("字幕模式"), stored);
        EXPECT_EQ(preferences.SubtitleMode(), std::stoi(stored));
    }
}

// From 9 the click must lead to 0, not to 9 + 1 = 10 and not to the 1 that normally follows off.
TEST_F(MainOptionsTest, SubtitleModeOutOfRangeStartsOverAtOff) {
    preferences.SetSubtitleMode(9);
    window.subtitleButton()->click();
    EXPECT_EQ(window.subtitleButton()->text(), QString::fromUtf8("字幕:关"));
    EXPECT_EQ(Stored("字幕模式"), "0");
}

TEST_F(MainOptionsTest, BrowseTakesTheChosenFolder) {
    window.saveFolderEdit()->setText("/old");
    // The answer must be queued before the click, since the dialog is asked for and answered while
    // click() is running.
    dialogs.QueueFolder("/srv/新建 文件夹");
    window.browseButton()->click();

    const test::RecordedDialog shown = dialogs.Last();
    EXPECT_EQ(shown.kind, test::RecordedDialog::Kind::ChooseFolder);
    EXPECT_EQ(shown.caption, "选择保存位置");
    // The folder in the box is handed to the dialog as its starting point, which is why the box is
    // filled first.
    EXPECT_EQ(shown.initialText, "/old");
    EXPECT_EQ(window.saveFolderEdit()->text(), QString::fromUtf8("/srv/新建 文件夹"));
    EXPECT_EQ(Stored("目录"), "<missing>");  // stored at shutdown
}

// With no folder queued, the recording dialog acts as if the user had cancelled. The count of 1
// shows that the dialog was really asked for, so the unchanged text is not just the result of a
// dead button.
TEST_F(MainOptionsTest, BrowseCancelledChangesNothing) {
    window.saveFolderEdit()->setText("/old");
    window.browseButton()->click();
    EXPECT_EQ(dialogs.Count(), 1u);
    EXPECT_EQ(window.saveFolderEdit()->text(), "/old");
}

TEST_F(MainOptionsTest, SettingsButtonOpensTheModalSettingsWindow) {
    QString shownTitle;
    bool modal = false;
    // click() does not return while the modal window is open, so the checks are queued beforehand
    // and run inside that window's own event loop. The locals captured by reference are still
    // alive then, because this test is waiting in click().
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        // With no modal window the title stays empty and `modal` false, so the test fails on the
        // checks below and not on a null pointer.
        if (dialog == nullptr) return;
        shownTitle = dialog->windowTitle();
        modal = dialog->isModal() && qobject_cast<SettingsWindow*>(dialog) != nullptr;
        // Ends the modal loop; without it click() would never return.
        dialog->close();
    });
    window.settingsButton()->click();
    EXPECT_EQ(shownTitle, QString::fromUtf8("设置"));
    EXPECT_TRUE(modal);
}

TEST_F(MainOptionsTest, PopupMenuOnlyWithACurrentRow) {
    window.show();
    QTreeWidget* list = window.videoList();
    // Emitting the signal stands in for a right click. The list is still empty and has no current
    // row, so the menu must stay hidden.
    emit list->customContextMenuRequested(QPoint(5, 5));
    EXPECT_FALSE(window.videoListMenu()->isVisible());

    list->addTopLevelItem(new QTreeWidgetItem(QStringList{"1", "t", "c", "a", "b"}));
    // The row is made current explicitly, since the menu depends on the current row and not merely
    // on the list having one.
    list->setCurrentItem(list->topLevelItem(0));
    emit list->customContextMenuRequested(QPoint(5, 5));
    // Can be checked straight after the signal only because the menu is opened without waiting for
    // a choice. A menu that ran its own loop would block the test at the emit.
    EXPECT_TRUE(window.videoListMenu()->isVisible());
    window.videoListMenu()->hide();

    const QList<QAction*> items = window.videoListMenu()->actions();
    // Stops the test here if the count is wrong, because the next lines index both entries.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QString::fromUtf8("下载"));
    EXPECT_EQ(items[1]->text(), QString::fromUtf8("播放"));
}

// The button, activating a row and the menu entry all end in the same signal, so whoever handles
// downloads needs to connect to one only. Play has its own signal and must not add to the three
// requests.
TEST_F(MainOptionsTest, EveryWayOfDownloadSelectedIsOneRequest) {
    QSignalSpy requests(&window, &MainWindow::downloadSelectedRequested);
    QSignalSpy plays(&window, &MainWindow::menuPlayTriggered);
    // Gives index(0, 0) a real row to refer to when the activation is emitted.
    window.videoList()->addTopLevelItem(new QTreeWidgetItem(QStringList{"1", "t"}));

    window.downloadSelectedButton()->click();
    emit window.videoList()->activated(window.videoList()->model()->index(0, 0));
    window.menuDownloadAction()->trigger();
    window.menuPlayAction()->trigger();
    EXPECT_EQ(requests.count(), 3);
    EXPECT_EQ(plays.count(), 1);
}

TEST_F(MainOptionsTest, ControlsCarryTheirNames) {
    const char* names[] = {"视频链接编辑框",
                           "解析按钮",
                           "组合框1",
                           "自定义API按钮",
                           "视频列表框",
                           "按钮6",
                           "按钮1",
                           "保存位置编辑",
                           "按钮2",
                           "清晰度",
                           "输出格式",
                           "同时任务数编辑框",
                           "按钮12",
                           "自动加标题选择框",
                           "自动以视频标题创建目录",
                           "自动任务完成后自动退出选择框",
                           "按钮13",
                           "任务列表框",
                           "按钮5",
                           "按钮4",
                           "按钮3",
                           "日志编辑框",
                           "公告编辑框",
                           "公告隐藏按钮",
                           "底栏标签",
                           "自动任务列表",
                           "按钮7",
                           "按钮9",
                           "按钮8",
                           "按钮11",
                           "下载列表右键菜单"};
    // findChild searches by object name through all levels below the window, so a control may move
    // to another layout or panel, but renaming it breaks this test.
    for (const char* name : names)
        EXPECT_NE(window.findChild<QObject*>(QString::fromUtf8(name)), nullptr) << name;
    auto* clock = window.findChild<QTimer*>(QString::fromUtf8("队列时钟"));
    EXPECT_NE(clock, nullptr);

    const std::pair<const char*, const char*> captions[] = {
        {"按钮6", "下载所有视频"}, {"按钮1", "下载选中视频"}, {"按钮2", "浏览"},
        {"按钮12", "字幕:关"},     {"按钮13", "设置"},        {"按钮5", "停止选中任务"},
        {"按钮4", "停止所有任务"}, {"按钮3", "清理缓存"},     {"按钮7", "添加自动任务"},
        {"按钮9", "删除自动任务"}, {"按钮8", "执行自动任务"}, {"按钮11", "修改任务接口"},
        {"解析按钮", "解析"},      {"自定义API按钮", "..."}};
    for (const auto& [name, caption] : captions) {
        auto* button = window.findChild<QPushButton*>(QString::fromUtf8(name));
        // Must stop the test, because the pointer is used on the next line. The search also asks
        // for a QPushButton, so another kind of widget with the same name counts as not found.
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text().toStdString(), caption) << name;
    }
}

// Columns of their designed widths, and those that share the rest (width 0 here).
TEST_F(MainOptionsTest, ListViewsHaveTheirColumns) {
    // The columns are listed in the order shown. The entries pair a heading with a width in
    // pixels.
    struct Columns {
        QTreeWidget* view;
        std::vector<std::pair<const char*, int>> columns;
    };
    const Columns lists[] = {
        {window.videoList(), {{"ID", 50}, {"标题", 0}, {"CID", 80}, {"AV号", 80}, {"BV号", 90}}},
        {window.taskList(), {{"ID", 30}, {"标题", 0}, {"状态", 140}, {"速度", 100}}},
        {window.autoTaskList(), {{"ID", 50}, {"标题", 0}, {"season_id", 80}, {"接口", 0}}}};
    for (const Columns& list : lists) {
        // Must hold before the loop, which uses the view's own column count to index the expected
        // ones; a surplus column would read past the end of the vector.
        ASSERT_EQ(list.view->columnCount(), static_cast<int>(list.columns.size()));
        for (int i = 0; i < list.view->columnCount(); ++i) {
            EXPECT_EQ(list.view->headerItem()->text(i).toStdString(), list.columns[i].first);
            // A stretching column has no width of its own to compare, as it depends on the space
            // left over, so its resize mode is checked instead. The auto-task list has two such
            // columns, the others one.
            if (list.columns[i].second == 0) {
                EXPECT_EQ(list.view->header()->sectionResizeMode(i), QHeaderView::Stretch);
            } else {
                EXPECT_EQ(list.view->columnWidth(i), list.columns[i].second);
            }
        }
    }
}

}  // namespace
}  // namespace ferrodot
