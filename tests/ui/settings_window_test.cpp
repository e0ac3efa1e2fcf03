/*
 * Opens SettingsWindow on a temporary ini file and checks both directions: what the file holds is
 * shown when the window is built, and a change to a control is written back at once, with no save
 * step. The controls are found by object name. Values are read back through the same SettingsStore
 * that Preferences is built on, or through a second window built afterwards. RecordingDialogs
 * takes the place of real message boxes, so a test can count the messages and run without
 * blocking.
 */
#include "ui/settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "app/preferences.h"
#include "app/settings_store.h"
#include "support/memory_user_values.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

constexpr const char* kMirrorMessage =
    "启用该选项后，将优先从镜像下载视频。使用镜像下载无需合并视频，同时可以使接口被风控的概率减小，"
    "但是下载的视频可能不遵守优先清晰度规则。对于有的接口来说，即使你不打开该选项，也有可能返回镜像"
    "地址！";
constexpr const char* kSubtitleMessage =
    "启用该选项后，将尝试将繁体字幕翻译为简体。有的接口可能不支持该功能！";

// Ties a check box to the ini entry it controls. name is the Qt object name and caption the
// visible label, and the two differ. initiallyTicked is the state expected while the key is
// missing.
struct Box {
    const char* name;
    const char* caption;
    bool initiallyTicked;
    const char* section;
    const char* key;
};

// Tests refer to rows by position, such as 3 for the mirror box and 7 for the subtitle box, so new
// rows belong at the end.
const Box kBoxes[] = {
    {"启用界面皮肤选择框", "启用界面皮肤", true, "界面", "加载皮肤"},
    {"使用浏览器播放视频选择框", "使用浏览器播放视频", false, "通用", "使用浏览器播放视频"},
    {"检查文件大小选择框", "检查文件大小", true, "下载", "检查文件大小"},
    {"允许从镜像进行下载选择框", "允许从镜像进行下载", false, "下载", "允许从镜像进行下载"},
    {"自动以视频标题创建目录_自动任务", "自动以视频标题创建目录", true, "自动任务",
     "自动以视频标题创建目录"},
    {"番剧完结移除自动任务选择框", "番剧完结移除自动任务", false, "自动任务",
     "番剧完结移除自动任务"},
    {"自动加标题选择框_自动任务", "多p自动加主标题", false, "自动任务", "多P自动加主标题"},
    {"繁体字幕自动翻译为简体选择框", "繁体字幕自动翻译为简体", false, "字幕",
     "繁体字幕自动翻译为简体"},
    {"记录已下载视频选择框", "记录已下载的视频，不再重复下载", true, "下载", "记录已下载视频"},
};

class SettingsWindowTest : public testing::Test {
  protected:
    QCheckBox* Find(SettingsWindow& window, const Box& box) {
        // Gives nullptr when no check box has that name.
        return window.findChild<QCheckBox*>(QString::fromUtf8(box.name));
    }

    // The order matters: settings is built from folder, and preferences from settings and
    // userValues.
    test::TempDir folder;
    SettingsStore settings{folder / "ferrodot.ini"};
    test::MemoryUserValues userValues;
    Preferences preferences{settings, userValues};
    test::RecordingDialogs dialogs;
};

TEST_F(SettingsWindowTest, WithoutAFileTheBoxesShowTheirInitialStates) {
    SettingsWindow window(preferences, dialogs);
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("设置"));
    EXPECT_TRUE(window.isModal());
    for (const Box& box : kBoxes) {
        QCheckBox* check = Find(window, box);
        ASSERT_NE(check, nullptr) << box.name;
        EXPECT_EQ(check->text().toStdString(), box.caption);
        EXPECT_EQ(check->isChecked(), box.initiallyTicked) << box.name;
    }
    EXPECT_EQ(dialogs.Count(), 0u);
}

TEST_F(SettingsWindowTest, BoxesShowTheFileAndOnlyTheTruthWordTicks) {
    settings.WriteIni("界面", "加载皮肤", "假");
    settings.WriteIni("通用", "使用浏览器播放视频", "真");
    // Not the truth word 真, so the box ends up unticked even though it starts ticked when the key
    // is missing.
    settings.WriteIni("下载", "检查文件大小", "1");
    settings.WriteIni("下载", "允许从镜像进行下载", "真");
    settings.WriteIni("字幕", "繁体字幕自动翻译为简体", "真");
    SettingsWindow window(preferences, dialogs);
    EXPECT_FALSE(Find(window, kBoxes[0])->isChecked());
    EXPECT_TRUE(Find(window, kBoxes[1])->isChecked());
    EXPECT_FALSE(Find(window, kBoxes[2])->isChecked());
    EXPECT_TRUE(Find(window, kBoxes[3])->isChecked());
    EXPECT_TRUE(Find(window, kBoxes[7])->isChecked());
    EXPECT_EQ(dialogs.Count(), 0u);  // loading shows no message
}

TEST_F(SettingsWindowTest, EachClickStoresItsKeyAtOnce) {
    SettingsWindow window(preferences, dialogs);
    for (const Box& box : kBoxes) {
        QCheckBox* check = Find(window, box);
        check->click();
        // The first click reverses the initial state and the second restores it: a box that starts
        // ticked stores 假, then 真. The fallback "?" would show up if the key were not written.
        EXPECT_EQ(settings.ReadIni(box.section, box.key, "?"), box.initiallyTicked ? "假" : "真")
            << box.name;
        check->click();
        EXPECT_EQ(settings.ReadIni(box.section, box.key, "?"), box.initiallyTicked ? "真" : "假")
            << box.name;
    }
}

TEST_F(SettingsWindowTest, MirrorAndSubtitleBoxesExplainThemselvesWhenTicked) {
    SettingsWindow window(preferences, dialogs);
    struct Expected {
        const Box& box;
        const char* text;
        const char* caption;
    };
    for (const Expected& expected : {Expected{kBoxes[3], kMirrorMessage, "镜像下载"},
                                     Expected{kBoxes[7], kSubtitleMessage, "字幕繁转简"}}) {
        // Resets the count, so the exact 1 below belongs to this box alone.
        dialogs.Clear();
        QCheckBox* check = Find(window, expected.box);
        check->click();  // ticked: stored, then the message
        ASSERT_EQ(dialogs.Count(), 1u);
        const test::RecordedDialog shown = dialogs.Last();
        EXPECT_EQ(shown.text, expected.text);
        EXPECT_EQ(shown.caption, expected.caption);
        EXPECT_EQ(shown.icon, DialogIcon::Information);
        EXPECT_EQ(shown.buttons, DialogButtons::Ok);
        check->click();  // unticked: no message
        EXPECT_EQ(dialogs.Count(), 1u);
    }
    // The other boxes never explain themselves.
    dialogs.Clear();
    for (int i : {0, 1, 2, 4, 5, 6}) Find(window, kBoxes[i])->click();
    EXPECT_EQ(dialogs.Count(), 0u);
}

TEST_F(SettingsWindowTest, ConnectionsPerFileShowTheFileWithinOneToSixteenAndAreStored) {
    // Out-of-range numbers are clamped, 99 to 16 and 0 to 1, while text that is no number and a
    // missing key both give 1.
    const struct {
        const char* stored;  // nullptr: no key
        int shown;
    } cases[] = {{nullptr, 1}, {"8", 8}, {"99", 16}, {"0", 1}, {"abc", 1}};
    for (const auto& c : cases) {
        // The keyless case has to come first, since the loop writes the key but does not remove
        // it.
        if (c.stored != nullptr) settings.WriteIni("下载", "分段连接数", c.stored);
        SettingsWindow window(preferences, dialogs);
        auto* spin = window.findChild<QSpinBox*>(QString::fromUtf8("分段连接数调节框"));
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->value(), c.shown) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(spin->minimum(), 1);
        EXPECT_EQ(spin->maximum(), 16);
    }
    SettingsWindow window(preferences, dialogs);
    // The file still holds abc from the last case, so the box stands at 1 and 4 is a real change;
    // a spin box signals only changes.
    window.findChild<QSpinBox*>(QString::fromUtf8("分段连接数调节框"))->setValue(4);
    EXPECT_EQ(settings.ReadIni("下载", "分段连接数", ""), "4");
}

TEST_F(SettingsWindowTest, TheSpeedLimitIsNoneUntilSetAndStoredAtOnce) {
    {
        SettingsWindow window(preferences, dialogs);
        auto* spin = window.findChild<QSpinBox*>(QString::fromUtf8("限速调节框"));
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->value(), 0);
        // Zero is shown as words rather than as 0 KB/s.
        EXPECT_EQ(spin->text(), QString::fromUtf8("不限速"));
        spin->setValue(512);
        EXPECT_EQ(settings.ReadIni("下载", "限速", ""), "512");
    }
    SettingsWindow window(preferences, dialogs);
    EXPECT_EQ(window.findChild<QSpinBox*>(QString::fromUtf8("限速调节框"))->text(),
              QStringLiteral("512 KB/s"));
}

TEST_F(SettingsWindowTest, MediaLibraryOptionsAreOffOrAvcUntilChosenAndStoredAtOnce) {
    const struct {
        const char* name;
        const char* key;
    } boxes[] = {{"嵌入封面和章节选择框", "嵌入封面和章节"},
                 {"保存弹幕选择框", "保存弹幕"},
                 {"媒体库目录结构选择框", "媒体库目录结构"}};
    {
        SettingsWindow window(preferences, dialogs);
        auto* codec = window.findChild<QComboBox*>(QString::fromUtf8("编码优先组合框"));
        ASSERT_NE(codec, nullptr);
        EXPECT_EQ(codec->currentText(), "AVC");
        EXPECT_EQ(codec->count(), 3);
        // findText gives -1 for a missing entry, which would clear the selection and fail the
        // check below.
        codec->setCurrentIndex(codec->findText("HEVC"));
        EXPECT_EQ(settings.ReadIni("下载", "编码优先", ""), "HEVC");
        for (const auto& box : boxes) {
            auto* check = window.findChild<QCheckBox*>(QString::fromUtf8(box.name));
            ASSERT_NE(check, nullptr) << box.name;
            EXPECT_FALSE(check->isChecked()) << box.name;
            check->click();
            EXPECT_EQ(settings.ReadIni("下载", box.key, ""), "真") << box.name;
        }
    }
    // Lower case is accepted: av1 selects the entry AV1.
    settings.WriteIni("下载", "编码优先", "av1");
    SettingsWindow again(preferences, dialogs);
    EXPECT_EQ(again.findChild<QComboBox*>(QString::fromUtf8("编码优先组合框"))->currentText(),
              "AV1");
    // Ticked only because the first window's clicks were stored.
    for (const auto& box : boxes)
        EXPECT_TRUE(again.findChild<QCheckBox*>(QString::fromUtf8(box.name))->isChecked());
    EXPECT_EQ(dialogs.Count(), 0u);
}

}  // namespace
}  // namespace ferrodot
