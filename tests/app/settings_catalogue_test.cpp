/*
 * Checks the settings catalogue together with SettingsStore, which reads and writes its keys in a
 * GBK ini file. Tests that must hold for every key walk AllSettings and visit each entry by its
 * type: text, flag or number. The others use single keys to settle how stored text is read, how
 * edits to the file from outside are noticed, what run-time defaults cover and what a change of
 * path does. The last one reads on two threads while the main thread writes.
 */
#include "app/settings_catalogue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>
#include <variant>
#include <vector>

#include "app/settings_store.h"
#include "net/ascii_text.h"
#include "net/text_encoding.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

// Joins several lambdas into one object whose call operator is chosen by argument type, so
// std::visit can run a different lambda for each kind of setting.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets the compiler work out the base types from the lambdas, whose types cannot be written down.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string_view SectionOf(const AnySetting& any) {
    // One generic lambda serves all kinds of setting, as each has a section and a key.
    return std::visit([](const auto& s) { return s.section; }, any);
}
std::string_view KeyOf(const AnySetting& any) {
    return std::visit([](const auto& s) { return s.key; }, any);
}

class SettingsCatalogueTest : public ::testing::Test {
  protected:
    std::string Path() const { return dir_ / "ferrodot.ini"; }

    test::TempDir dir_;
    SettingsStore store_{dir_ / "ferrodot.ini"};
};

TEST_F(SettingsCatalogueTest, NoKeyIsNamedTwice) {
    std::set<std::pair<std::string, std::string>> seen;
    for (const AnySetting& any : AllSettings()) {
        // ASCII letters in names ignore case in the file.
        const std::string section = AsciiLowered(SectionOf(any));
        const std::string key = AsciiLowered(KeyOf(any));
        // The second member is false when the pair was already there, that is, when two entries
        // would share one line of the file.
        EXPECT_TRUE(seen.emplace(section, key).second) << SectionOf(any) << "/" << KeyOf(any);
    }
}

// Every key: a missing file gives its default; a new value is in the file at once, under the
// key's own section and name in GBK, and comes back through the catalogue and as plain text.
TEST_F(SettingsCatalogueTest, EveryKeyGivesItsDefaultThenWhatWasWritten) {
    // All keys go into the same store and file one after another, so each default is read while
    // the keys before it are already stored. A write that touched a later key would show up there.
    for (const AnySetting& any : AllSettings()) {
        SCOPED_TRACE(std::string(SectionOf(any)) + "/" + std::string(KeyOf(any)));
        // Each gives the text its new value leaves in the file.
        const std::string written =
            std::visit(Overloaded{[&](const TextSetting& s) {
                                      EXPECT_EQ(store_.Get(s), s.defaultValue);
                                      // The added character makes the value differ from the
                                      // default, even from an empty one, and takes it through the
                                      // GBK conversion in both directions.
                                      const std::string value = std::string(s.defaultValue) + "改";
                                      EXPECT_TRUE(store_.Set(s, value));
                                      EXPECT_EQ(store_.Get(s), value);
                                      return value;
                                  },
                                  [&](const FlagSetting& s) {
                                      EXPECT_EQ(store_.Get(s), s.defaultValue);
                                      // The opposite of the default, so a write that did nothing
                                      // could not pass.
                                      EXPECT_TRUE(store_.Set(s, !s.defaultValue));
                                      EXPECT_EQ(store_.Get(s), !s.defaultValue);
                                      return std::string(FlagText(!s.defaultValue));
                                  },
                                  [&](const NumberSetting& s) {
                                      EXPECT_EQ(store_.Get(s), s.defaultValue);
                                      EXPECT_TRUE(store_.Set(s, s.defaultValue + 7));
                                      EXPECT_EQ(store_.Get(s), s.defaultValue + 7);
                                      return std::to_string(s.defaultValue + 7);
                                  }},
                       any);
        const std::string disk = test::ReadFile(Path());
        // The file is searched as raw bytes, so encoding and line ends are checked too. This finds
        // the header and the line anywhere in the file; the read below ties the key to its
        // section.
        EXPECT_NE(disk.find(Utf8ToLocal("[" + std::string(SectionOf(any)) + "]\r\n")),
                  std::string::npos);
        EXPECT_NE(disk.find(Utf8ToLocal(std::string(KeyOf(any)) + "=" + written + "\r\n")),
                  std::string::npos);
        // A second store has to read the file, so it cannot answer from what store_ keeps in
        // memory.
        const SettingsStore fresh(Path());
        EXPECT_EQ(fresh.ReadIni(SectionOf(any), KeyOf(any), "missing"), written);
    }
}

TEST_F(SettingsCatalogueTest, TextsAreReadAsFlagsAndNumbersTheWayTheyAlwaysWere) {
    // Only 真 counts as true, so "true" and "1" are both false. Numbers are taken from the leading
    // digits: "12abc" gives 12, and text without any gives 0.
    const struct {
        const char* stored;
        bool flag;
        std::int64_t number;
    } cases[] = {
        {"真", true, 0}, {"true", false, 0}, {"1", false, 1}, {"12abc", false, 12}, {"", false, 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(store_.WriteIni("下载", "获取直链", c.stored));
        ASSERT_TRUE(store_.WriteIni("下载", "最小文件大小", c.stored));
        EXPECT_EQ(store_.Get(setting::kDirectLink), c.flag) << c.stored;
        EXPECT_EQ(store_.Get(setting::kMinFileSize), c.number) << c.stored;
    }
}

// Values are kept in memory, yet the file stays the truth: a hand edit made while the program
// runs is seen at the next read, and a write of another key keeps it.
TEST_F(SettingsCatalogueTest, HandEditsWhileRunningAreSeenAndKept) {
    ASSERT_TRUE(store_.Set(setting::kQuality, "720P"));
    EXPECT_EQ(store_.Get(setting::kQuality), "720P");
    // Replaces the file behind the store's back. The store still remembers 720P from its own write
    // and must notice the change.
    test::WriteFile(Path(), Utf8ToLocal("[下载]\r\n质量=360P\r\n; mine\r\n"));
    EXPECT_EQ(store_.Get(setting::kQuality), "360P");
    // Writing one key must start from the edited file: 360P and the comment line stay, and the new
    // key is added at the end of its section.
    ASSERT_TRUE(store_.Set(setting::kOutputFormat, "mkv"));
    EXPECT_EQ(test::ReadFile(Path()),
              Utf8ToLocal("[下载]\r\n质量=360P\r\n; mine\r\n输出格式=mkv\r\n"));
    // With the file gone the remembered 360P must not be used either, so the catalogue's default
    // returns.
    std::filesystem::remove(Path());
    EXPECT_EQ(store_.Get(setting::kQuality), "1080P");
}

// The save folder and the built-in endpoint: known once the program runs.
TEST_F(SettingsCatalogueTest, ARunTimeDefaultStandsForAMissingKeyOnly) {
    store_.SetRunTimeDefault(setting::kSaveFolder, "/home/user/Videos");
    // A later default replaces the earlier one.
    store_.SetRunTimeDefault(setting::kSaveFolder, "/srv/videos");
    EXPECT_EQ(store_.Get(setting::kSaveFolder), "/srv/videos");
    EXPECT_EQ(store_.Get(setting::kDefaultEndpoint), "");
    // The run-time default belongs to the typed Get. ReadIni uses the fallback it is given, which
    // shows that the key is still absent.
    EXPECT_EQ(store_.ReadIni("下载", "目录", "none"), "none");
    EXPECT_FALSE(std::filesystem::exists(Path()));

    // A key stored with empty text is present, so the default no longer applies.
    ASSERT_TRUE(store_.Set(setting::kSaveFolder, ""));
    EXPECT_EQ(store_.Get(setting::kSaveFolder), "");
}

TEST_F(SettingsCatalogueTest, ChangingThePathReadsTheOtherFile) {
    ASSERT_TRUE(store_.Set(setting::kCookie, "a=1"));
    // Only the first equals sign separates key and value, so the value here is "b=2".
    test::WriteFile(dir_ / "other.ini", Utf8ToLocal("[解析]\r\nCookie=b=2\r\n"));
    store_.SetPath(dir_ / "other.ini");
    EXPECT_EQ(store_.Get(setting::kCookie), "b=2");
    // Going back must read the first file again and not keep the other file's cookie.
    store_.SetPath(Path());
    EXPECT_EQ(store_.Get(setting::kCookie), "a=1");
}

// Workers read while the window writes: every read sees one whole value that was written.
TEST_F(SettingsCatalogueTest, ReadersOnOtherThreadsSeeWholeValues) {
    // Different letters and lengths, so a mix of the two, or a cut one, equals neither.
    const std::string values[] = {std::string(300, 'a'), std::string(200, 'b')};
    // Stored before the readers start, so they cannot meet the default, which would count as torn.
    ASSERT_TRUE(store_.Set(setting::kCookie, values[0]));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            while (!done) {
                const std::string seen = store_.Get(setting::kCookie);
                if (seen != values[0] && seen != values[1]) ++torn;
            }
        });
    }
    // Alternates between the two values, so the cookie changes with nearly every write while both
    // readers are running.
    for (int n = 0; n < 60; ++n) ASSERT_TRUE(store_.Set(setting::kCookie, values[n % 2]));
    done = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace ferrodot
