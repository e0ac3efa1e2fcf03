/*
 * Exercises LoadConfig and SaveConfig against a real settings file in a temporary folder and user
 * values held in memory. Most tests write stored values first, then call LoadConfig, which carries
 * them into the window's controls and into the shared Preferences, and check both ends. The order
 * matters because a value written after the load is not seen by the checks on the window. The
 * saving tests go the other way: they change the window or the preferences, call SaveConfig and
 * read the stores again.
 */
#include "ui/config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/background_threads.h"
#include "app/clock.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "support/memory_user_values.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "ui/main_options_controller.h"
#include "ui/main_window.h"

namespace ferrodot {
namespace {

constexpr const char* kBuiltIn = "https://built-in.invalid/api/";

// Members are built in the order they are declared, and the later ones take references to the
// earlier ones: settings needs the folder's path, preferences needs settings and userValues,
// logger needs clock. Moving a declaration above something it uses would hand over an object that
// does not exist yet.
class LoadConfigTest : public testing::Test {
  protected:
    // Runs after the members are built, so the controller already exists when these two defaults
    // are set. They still come before any LoadConfig, which is a call each test makes itself.
    LoadConfigTest() {
        settings.SetRunTimeDefault(setting::kSaveFolder, folder.path());
        settings.SetRunTimeDefault(setting::kDefaultEndpoint, kBuiltIn);
    }
    ConfigContext Context() { return Context(window); }
    // Lets a test load into a second window while the settings and preferences stay the same, as
    // at a later start of the program. The fixture's controller stays bound to `window`.
    ConfigContext Context(MainWindow& shown) {
        return {shown, Services{logger, dialogs, preferences, threads, clock}};
    }

    test::TempDir folder;
    SettingsStore settings{folder / "ferrodot.ini"};
    test::MemoryUserValues userValues;
    Preferences preferences{settings, userValues};
    SystemClock clock;
    Logger logger{clock};
    MainWindow window;
    test::RecordingDialogs dialogs;
    BackgroundThreads threads;
    MainOptionsController controller{window,
                                     Services{logger, dialogs, preferences, threads, clock}};
};

TEST_F(LoadConfigTest, NoFileGivesTheDefaultsAndWritesNothing) {
    LoadConfig(Context());

    EXPECT_EQ(window.saveFolderEdit()->text().toStdString(), folder.path());
    EXPECT_EQ(window.qualityBox()->currentText(), "1080P");
    EXPECT_EQ(window.qualityBox()->currentData().toInt(), 80);
    EXPECT_EQ(window.outputFormatBox()->currentText(), "mp4");
    EXPECT_TRUE(window.autoTitleBox()->isChecked());
    EXPECT_FALSE(window.autoFolderBox()->isChecked());
    EXPECT_EQ(window.concurrentTasksEdit()->text(), "1");
    EXPECT_EQ(window.subtitleButton()->text(), QString::fromUtf8("字幕:关"));
    EXPECT_EQ(preferences.SubtitleMode(), 0);
    EXPECT_EQ(preferences.MinFileSize(), 128);
    EXPECT_FALSE(preferences.DirectLinkFlag());
    EXPECT_FALSE(preferences.AdvancedMode());
    EXPECT_EQ(preferences.CookieSetting(), "");
    EXPECT_EQ(preferences.DefaultEndpoint(), kBuiltIn);
    EXPECT_EQ(preferences.CurrentEndpoint(), kBuiltIn);
    // The controller is attached to `window` and stores a user's edits at once, so filling the
    // controls during a load must not count as such an edit. Otherwise the file would appear here.
    EXPECT_FALSE(std::filesystem::exists(folder / "ferrodot.ini"));

    // The workers read the same values.
    const MainOptionValues values = preferences.Options();
    EXPECT_EQ(values.saveFolder, folder.path());
    EXPECT_EQ(values.qualityValue, 80);
    EXPECT_TRUE(values.autoTitle);
}

// With nothing stored the mode is the narrow one, and only x is computed. On a screen 1920 wide it
// is 960 - 275 = 685; on one 1365 wide, 407.5 is cut to 407. y stays where the window system put
// it, so it is noted before the load.
TEST_F(LoadConfigTest, NarrowWindowIsCentredHorizontally) {
    const int y = window.y();
    LoadConfig(Context());

    EXPECT_EQ(window.width(), 550);
    EXPECT_FALSE(window.autoTaskPanel()->isVisibleTo(&window));
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    EXPECT_EQ(window.x(), static_cast<int>(screenWidth / 2.0 - 550 / 2.0));
    EXPECT_EQ(window.y(), y);
}

// The user value 1 selects the advanced mode. Unlike the narrow mode, it leaves the window where
// it was when no place is stored.
TEST_F(LoadConfigTest, AdvancedModeKeepsTheFullWidthAndPosition) {
    userValues.WriteAutoTask(1);
    const QPoint position = window.pos();
    LoadConfig(Context());

    EXPECT_TRUE(preferences.AdvancedMode());
    EXPECT_EQ(window.width(), 975);
    EXPECT_TRUE(window.autoTaskPanel()->isVisibleTo(&window));
    EXPECT_EQ(window.pos(), position);
}

TEST_F(LoadConfigTest, TheStoredPlaceIsRestoredAndKeptOnAScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The stored text is x, y, width, height. In the last case a screen that starts at y = 0 would
    // still show the lowest 160 rows (-400 + 560), but not the title bar, so the window could not
    // be dragged back and is centred instead.
    const struct {
        const char* stored;
        bool advanced;
        QRect expected;  // the frame's corner, the inside's size
    } cases[] = {
        {"40,30,600,560", false, QRect(40, 30, 600, 560)},
        // At least the mode's width.
        {"40,30,600,560", true, QRect(40, 30, MainWindow::kFullWidth, 560)},
        // No screen shows its title bar: centred on the primary screen.
        {"5000,4000,600,560", false, QRect(QPoint(), QSize(600, 560))},
        {"100,-400,600,560", false, QRect(QPoint(), QSize(600, 560))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // A new window for each case, so that the size and place from one case cannot make the
        // next one pass.
        MainWindow fresh;
        settings.WriteIni("界面", "窗口位置", c.stored);
        userValues.WriteAutoTask(c.advanced ? 1 : 0);
        LoadConfig(Context(fresh));
        EXPECT_EQ(fresh.size(), c.expected.size());
        // A corner of (0, 0) in the table marks "centred" and is not a real place, so a case that
        // expects the window exactly at (0, 0) cannot be written this way.
        if (c.expected.topLeft().isNull()) {
            EXPECT_EQ(fresh.frameGeometry().center(), screen.center());
        } else {
            EXPECT_EQ(fresh.pos(), c.expected.topLeft());
        }
        EXPECT_FALSE(fresh.windowState() & Qt::WindowMaximized);
    }
}

// The saved text mixes two measures: move() and pos() place the frame's corner, while resize() and
// size() mean the inside without the frame. Load and save must agree on this, or the window would
// creep by the frame's thickness at each start.
TEST_F(LoadConfigTest, ThePlaceIsSavedAndComesBackAtTheNextStart) {
    LoadConfig(Context());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.resize(620, 570);
    window.move(25, 35);
    // Lets the move and resize events arrive before SaveConfig looks at the window.
    QCoreApplication::processEvents();
    SaveConfig(Context());
    EXPECT_EQ(settings.ReadIni("界面", "窗口位置", ""), "25,35,620,570");
    EXPECT_EQ(settings.ReadIni("界面", "窗口最大化", ""), "假");

    // A maximised window keeps its normal place for when it is restored.
    settings.WriteIni("界面", "窗口最大化", "真");
    {
        MainWindow next;
        LoadConfig(Context(next));
        EXPECT_EQ(next.pos(), QPoint(25, 35));
        EXPECT_EQ(next.size(), QSize(620, 570));
        // Before it is shown, the window carries the maximised state as a flag only, so the normal
        // place can still be checked above. Showing it then applies the flag.
        EXPECT_TRUE(next.windowState() & Qt::WindowMaximized);
        next.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
        EXPECT_TRUE(next.isMaximized());
        // Saved while maximised: the place written must be the normal one, 25,35,620,570, and not
        // the area the window fills at this moment.
        SaveConfig(Context(next));
    }
    EXPECT_EQ(settings.ReadIni("界面", "窗口位置", ""), "25,35,620,570");
    EXPECT_EQ(settings.ReadIni("界面", "窗口最大化", ""), "真");
}

struct SubtitleCase {
    const char* stored;
    int mode;
    const char* caption;
};

class SubtitleModeLoad : public LoadConfigTest, public testing::WithParamInterface<SubtitleCase> {};

// Modes 1 to 3 are taken as stored. A number outside the range (7, -1) or text that is no number
// (x) gives 0, which is off, and the caption follows the mode actually used, not the stored text.
TEST_P(SubtitleModeLoad, SetsModeAndCaption) {
    settings.WriteIni("下载", "字幕模式", GetParam().stored);
    LoadConfig(Context());
    EXPECT_EQ(preferences.SubtitleMode(), GetParam().mode);
    EXPECT_EQ(window.subtitleButton()->text().toStdString(), GetParam().caption);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SubtitleModeLoad,
    testing::Values(SubtitleCase{"1", 1, "字幕:软"}, SubtitleCase{"2", 2, "字幕:硬"},
                    SubtitleCase{"3", 3, "字幕:外挂"}, SubtitleCase{"7", 0, "字幕:关"},
                    SubtitleCase{"-1", 0, "字幕:关"}, SubtitleCase{"x", 0, "字幕:关"}));

struct SelectionCase {
    const char* key;
    const char* stored;
    const char* selected;
};

class SelectionLoad : public LoadConfigTest, public testing::WithParamInterface<SelectionCase> {};

// Matching goes by prefix, ignores case and takes the first hit in list order: "720" fits both
// 720P and 720P60 and gives 720P, and "4k" finds 4K. "1080P+" passes over 1080P, which is shorter
// than the stored text. With no match, as for 16K or webm, the first item is selected.
TEST_P(SelectionLoad, SelectsTheFirstItemBeginningWithTheValue) {
    settings.WriteIni("下载", GetParam().key, GetParam().stored);
    LoadConfig(Context());
    // Wrapped in std::string because == on two char pointers would compare addresses, not text.
    const bool quality = std::string(GetParam().key) == "质量";
    QComboBox* box = quality ? window.qualityBox() : window.outputFormatBox();
    EXPECT_EQ(box->currentText().toStdString(), GetParam().selected);
    const MainOptionValues values = preferences.Options();
    EXPECT_EQ(quality ? values.qualityText : values.outputFormat, GetParam().selected);
    if (quality) {
        EXPECT_EQ(values.qualityValue, box->currentData().toInt());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Items, SelectionLoad,
    testing::Values(SelectionCase{"质量", "720", "720P"}, SelectionCase{"质量", "720P60", "720P60"},
                    SelectionCase{"质量", "4k", "4K"}, SelectionCase{"质量", "1080P+", "1080P+"},
                    SelectionCase{"质量", "8K", "8K"}, SelectionCase{"质量", "16K", "1080P"},
                    SelectionCase{"输出格式", "FLV", "flv"},
                    SelectionCase{"输出格式", "mkv", "mkv"},
                    SelectionCase{"输出格式", "webm", "mp4"}));

TEST_F(LoadConfigTest, StoredValuesReachControlsAndSharedValues) {
    settings.WriteIni("下载", "目录", "/srv/视频");
    settings.WriteIni("下载", "多P自动加主标题", "假");
    settings.WriteIni("下载", "自动以视频标题创建目录", "真");
    // Loading takes the text as it stands, so "3a" reaches both the box and the workers' values.
    // Typing the same keys would leave only "3".
    settings.WriteIni("下载", "同时任务数", "3a");
    settings.WriteIni("下载", "获取直链", "真");
    settings.WriteIni("下载", "最小文件大小", "4096");
    settings.WriteIni("解析", "Cookie", "SESSDATA=abc");
    settings.WriteIni("解析", "默认接口", "https://mine.invalid/");
    LoadConfig(Context());

    EXPECT_EQ(window.saveFolderEdit()->text(), QString::fromUtf8("/srv/视频"));
    EXPECT_FALSE(window.autoTitleBox()->isChecked());
    EXPECT_TRUE(window.autoFolderBox()->isChecked());
    EXPECT_EQ(window.concurrentTasksEdit()->text(), "3a");
    EXPECT_TRUE(preferences.DirectLinkFlag());
    EXPECT_EQ(preferences.MinFileSize(), 4096);
    EXPECT_EQ(preferences.CookieSetting(), "SESSDATA=abc");
    // No current endpoint is stored here, so the stored default one is used, and it takes
    // precedence over the run-time default set by the fixture.
    EXPECT_EQ(preferences.CurrentEndpoint(), "https://mine.invalid/");
    EXPECT_EQ(preferences.Options().concurrentTasksText, "3a");
}

// Only 真 counts as true. The title box is the telling one: it is ticked by default, so finding it
// clear shows that an unknown word is read as false and does not fall back to the default.
TEST_F(LoadConfigTest, OnlyTheExactTruthWordIsTrue) {
    settings.WriteIni("下载", "自动以视频标题创建目录", "1");
    settings.WriteIni("下载", "多P自动加主标题", "true");
    LoadConfig(Context());
    EXPECT_FALSE(window.autoFolderBox()->isChecked());
    EXPECT_FALSE(window.autoTitleBox()->isChecked());
}

// `selection` is a position in the box, with -1 for no selection; it is not the number attached to
// the item.
struct EndpointCase {
    const char* stored;
    int selection;
    const char* endpoint;
};

class EndpointLoad : public LoadConfigTest, public testing::WithParamInterface<EndpointCase> {};

TEST_P(EndpointLoad, SelectsTheStoredEntry) {
    // The entries must be there before the load, because the stored number is used as a position
    // among them. Position 3 is one past the end and -4 lies before the start: both leave nothing
    // selected, and the built-in endpoint is used.
    window.endpointBox()->addItem(QString::fromUtf8("默认接口"), -1);
    window.endpointBox()->addItem("https://one.invalid/", 1);
    window.endpointBox()->addItem("https://two.invalid/", 2);
    settings.WriteIni("解析", "当前接口", GetParam().stored);
    LoadConfig(Context());
    EXPECT_EQ(window.endpointBox()->currentIndex(), GetParam().selection);
    EXPECT_EQ(preferences.CurrentEndpoint(), GetParam().endpoint);
    // The start-up selection is not written back.
    EXPECT_EQ(settings.ReadIni("解析", "当前接口", "?"), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Entries, EndpointLoad,
                         testing::Values(EndpointCase{"0", 0, kBuiltIn},
                                         EndpointCase{"2", 2, "https://two.invalid/"},
                                         EndpointCase{"3", -1, kBuiltIn},
                                         EndpointCase{"-4", -1, kBuiltIn}));

// The folder is typed after the load, so finding it in the file shows that SaveConfig reads the
// box itself. The direct-link flag and the minimum size must come through a load and a save
// unchanged, and the user value must go from 1 to 0 with the mode.
TEST_F(LoadConfigTest, SaveWritesFolderHiddenValuesAndTheUserValue) {
    settings.WriteIni("下载", "获取直链", "真");
    settings.WriteIni("下载", "最小文件大小", "64");
    userValues.WriteAutoTask(1);
    LoadConfig(Context());
    window.saveFolderEdit()->setText("/typed/by/hand");
    preferences.SetAdvancedMode(false);
    SaveConfig(Context());

    EXPECT_EQ(settings.ReadIni("下载", "目录", ""), "/typed/by/hand");
    EXPECT_EQ(settings.ReadIni("下载", "获取直链", ""), "真");
    EXPECT_EQ(settings.ReadIni("下载", "最小文件大小", ""), "64");
    EXPECT_EQ(userValues.ReadAutoTask(), 0u);
}

}  // namespace
}  // namespace ferrodot
