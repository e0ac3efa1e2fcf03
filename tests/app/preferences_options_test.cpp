/*
 * Checks the download options that Preferences hands out as one MainOptionValues. Each test
 * changes an option through a setter, or writes the store and loads again, then looks at the
 * values of this run or at the file through a second store. Most options reach the file as soon as
 * they are set, the save folder waits for Save, and the auto exit choice belongs to the run and
 * survives a reload.
 */
#include "app/preferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "support/memory_user_values.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

class MainOptionsViewTest : public testing::Test {
  protected:
    // Set before any test calls Load, so that a file without the key gives this folder.
    MainOptionsViewTest() { store.SetRunTimeDefault(setting::kSaveFolder, "/home/u/下载"); }

    std::string Path() const { return dir / "ferrodot.ini"; }
    // What the next start reads.
    std::string Stored(const char* key) const {
        // A new store on the same path knows nothing of what the fixture's store holds in memory,
        // so the answer comes from the file. "<missing>" tells an absent key from one stored with
        // empty text.
        return SettingsStore(Path()).ReadIni("下载", key, "<missing>");
    }

    test::TempDir dir;
    SettingsStore store{dir / "ferrodot.ini"};
    test::MemoryUserValues userValues;
    Preferences options{store, userValues};
};

TEST_F(MainOptionsViewTest, NoFileGivesTheCataloguesDefaultsAndWritesNothing) {
    options.Load();
    const MainOptionValues values = options.Options();
    EXPECT_EQ(values.saveFolder, "/home/u/下载");
    EXPECT_EQ(values.qualityText, "1080P");
    // The number that belongs to the text "1080P"; SetQuality has to keep the two in step.
    EXPECT_EQ(values.qualityValue, 80);
    EXPECT_EQ(values.outputFormat, "mp4");
    EXPECT_EQ(values.concurrentTasksText, "1");
    EXPECT_TRUE(values.autoTitle);
    EXPECT_FALSE(values.autoFolder);
    EXPECT_FALSE(values.autoExit);
    // Loading must not create the file just to hold defaults.
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

struct ChangeCase {
    const char* name;
    std::function<void(Preferences&)> change;
    const char* key;     // in section 下载
    const char* stored;  // nullptr: kept for this run, not written
};

class OptionChange : public MainOptionsViewTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(OptionChange, IsWrittenAtOnceOrKeptForTheRun) {
    GetParam().change(options);
    // A null stored text means the key must not be in the file at all, which Stored reports as
    // "<missing>".
    EXPECT_EQ(Stored(GetParam().key), GetParam().stored ? GetParam().stored : "<missing>");
}

// Flags are stored as the words 真 and 假. A quality that is not known is refused, so its key never
// appears in the file.
INSTANTIATE_TEST_SUITE_P(
    Setters, OptionChange,
    testing::Values(
        ChangeCase{"Quality", [](Preferences& o) { o.SetQuality("4K"); }, "质量", "4K"},
        ChangeCase{"NoSuchQuality", [](Preferences& o) { o.SetQuality("16K"); }, "质量", nullptr},
        ChangeCase{"Format", [](Preferences& o) { o.SetOutputFormat("mkv"); }, "输出格式", "mkv"},
        ChangeCase{"Tasks", [](Preferences& o) { o.SetConcurrentTasks("3"); }, "同时任务数", "3"},
        ChangeCase{"AutoTitle", [](Preferences& o) { o.SetAutoTitle(false); }, "多P自动加主标题",
                   "假"},
        ChangeCase{"AutoFolder", [](Preferences& o) { o.SetAutoFolder(true); },
                   "自动以视频标题创建目录", "真"},
        ChangeCase{"SaveFolderWaitsForSave", [](Preferences& o) { o.SetSaveFolder("/srv"); },
                   "目录", nullptr},
        ChangeCase{"SaveFolderSaved",
                   [](Preferences& o) {
                       // The same call as in the case before, which left the key out; here Save is
                       // what puts it into the file.
                       o.SetSaveFolder("/srv");
                       o.Save();
                   },
                   "目录", "/srv"}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

TEST_F(MainOptionsViewTest, AChosenQualityCarriesItsCodeAndAnUnknownOneChangesNothing) {
    options.SetQuality("杜比视界");
    EXPECT_EQ(options.Options().qualityValue, 126);
    // Refusing the name must leave both text and number alone, or they would no longer match.
    options.SetQuality("16K");
    EXPECT_EQ(options.Options().qualityText, "杜比视界");
    EXPECT_EQ(options.Options().qualityValue, 126);
}

TEST_F(MainOptionsViewTest, TheRunsAutoExitChoiceOutlivesAReload) {
    options.SetAutoExit(true);
    // Changed behind the back of Preferences, so that the 2 read below proves that Load did read
    // the file again while auto exit kept the run's choice.
    store.WriteIni("下载", "同时任务数", "2");
    options.Load();
    EXPECT_TRUE(options.Options().autoExit);
    EXPECT_EQ(options.Options().concurrentTasksText, "2");
}

TEST_F(MainOptionsViewTest, AFileThatCannotBeWrittenStillChangesThisRun) {
    SettingsStore nowhere;  // no file to write
    Preferences unstored(nowhere, userValues);
    // Without a file these writes fail, yet the new values must hold for the rest of the run.
    unstored.SetOutputFormat("flv");
    unstored.SetConcurrentTasks("5");
    EXPECT_EQ(unstored.Options().outputFormat, "flv");
    EXPECT_EQ(unstored.Options().concurrentTasksText, "5");
    EXPECT_EQ(unstored.Options().concurrentTasks, 5);
}

// The number of tasks is read from the text once, when it changes, as the edit's text is kept.
TEST_F(MainOptionsViewTest, TheNumberOfTasksIsTheNumberTheTextBeginsWith) {
    // Leading blanks are skipped and reading stops at the first character that is not a digit: "
    // 4" gives 4 and "12abc" gives 12. Text with no number at its start gives 0.
    const struct {
        const char* text;
        long long tasks;
    } cases[] = {{"3", 3}, {"12abc", 12}, {"", 0}, {"x", 0}, {" 4", 4}};
    for (const auto& c : cases) {
        options.SetConcurrentTasks(c.text);
        EXPECT_EQ(options.Options().concurrentTasks, c.tasks) << c.text;
        EXPECT_EQ(options.Options().concurrentTasksText, c.text);
        // The second half takes the same text through the file. Only the number is compared after
        // the load, not the text.
        store.WriteIni("下载", "同时任务数", c.text);
        options.Load();
        EXPECT_EQ(options.Options().concurrentTasks, c.tasks) << "loaded " << c.text;
    }
}

}  // namespace
}  // namespace ferrodot
