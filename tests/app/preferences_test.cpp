/*
 * Checks the values Preferences holds beside the main options: cookie, endpoints, subtitle mode,
 * advanced mode and two hidden download values. Load copies them from the ini store and the user
 * values into memory, getters answer from that copy, and Save writes back what is held. Some
 * setters also write the file at once, while the current endpoint and advanced mode change for the
 * run only. The last test sets the endpoint from several threads during reads.
 */
#include "app/preferences.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "support/memory_user_values.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

// Names under .invalid are reserved and never resolve, so this address cannot reach a real host.
constexpr const char* kBuiltIn = "https://built-in.invalid/api/";

class PreferencesTest : public testing::Test {
  protected:
    // The default endpoint is known only at run time, so each store that should offer it has to be
    // given it, as the unwritable store below is.
    PreferencesTest() { store.SetRunTimeDefault(setting::kDefaultEndpoint, kBuiltIn); }

    std::string Path() const { return dir / "ferrodot.ini"; }
    std::string Stored(const char* section, const char* key) const {
        // Reads through a separate store, so the result is what the file holds and not what the
        // fixture's objects remember.
        return SettingsStore(Path()).ReadIni(section, key, "<missing>");
    }

    test::TempDir dir;
    SettingsStore store{dir / "ferrodot.ini"};
    test::MemoryUserValues userValues;
    Preferences shared{store, userValues};
};

TEST_F(PreferencesTest, NoFileGivesTheDefaultsAndWritesNothing) {
    shared.Load();
    EXPECT_EQ(shared.SubtitleMode(), 0);
    EXPECT_EQ(shared.MinFileSize(), 128);
    EXPECT_FALSE(shared.DirectLinkFlag());
    EXPECT_FALSE(shared.AdvancedMode());
    EXPECT_EQ(shared.CookieSetting(), "");
    EXPECT_EQ(shared.DefaultEndpoint(), kBuiltIn);
    EXPECT_EQ(shared.CurrentEndpoint(), "");  // the endpoint choice sets it
    EXPECT_FALSE(std::filesystem::exists(Path()));
    EXPECT_FALSE(userValues.written());
}

TEST_F(PreferencesTest, StoredValuesAreLoaded) {
    store.WriteIni("下载", "获取直链", "真");
    store.WriteIni("下载", "最小文件大小", "4096");
    store.WriteIni("解析", "Cookie", "SESSDATA=abc");
    store.WriteIni("解析", "默认接口", "https://mine.invalid/");
    // Advanced mode comes from the user values and not from the ini file; 1 switches it on.
    userValues.WriteAutoTask(1);
    shared.Load();
    EXPECT_TRUE(shared.DirectLinkFlag());
    EXPECT_EQ(shared.MinFileSize(), 4096);
    EXPECT_EQ(shared.CookieSetting(), "SESSDATA=abc");
    EXPECT_EQ(shared.DefaultEndpoint(), "https://mine.invalid/");
    EXPECT_TRUE(shared.AdvancedMode());
}

TEST_F(PreferencesTest, ASubtitleModeOutsideZeroToThreeIsOffAndStaysInTheFile) {
    // Modes 0 to 3 are valid. "7" and "-1" are numbers outside that range and "x" is no number, so
    // all three load as 0.
    const std::pair<const char*, int> cases[] = {{"1", 1}, {"2", 2},  {"3", 3},
                                                 {"7", 0}, {"-1", 0}, {"x", 0}};
    for (const auto& [stored, mode] : cases) {
        store.WriteIni("下载", "字幕模式", stored);
        shared.Load();
        EXPECT_EQ(shared.SubtitleMode(), mode) << stored;
        // Loading a bad value must not correct the file: "7" is still there after it was read as
        // 0.
        EXPECT_EQ(Stored("下载", "字幕模式"), stored);
    }
}

// Loaded once per start: a hand edit while the program runs waits for the next start.
TEST_F(PreferencesTest, ValuesAreKeptUntilTheNextLoad) {
    ASSERT_TRUE(shared.SetCookieSetting("a=1"));
    // Both writes go to the store only. Preferences keeps "a=1" and mode 0 until Load fetches
    // "b=2" and 3.
    store.WriteIni("解析", "Cookie", "b=2");
    store.WriteIni("下载", "字幕模式", "3");
    EXPECT_EQ(shared.CookieSetting(), "a=1");
    EXPECT_EQ(shared.SubtitleMode(), 0);
    shared.Load();
    EXPECT_EQ(shared.CookieSetting(), "b=2");
    EXPECT_EQ(shared.SubtitleMode(), 3);
}

TEST_F(PreferencesTest, TheCookieDefaultEndpointAndSubtitleModeAreWrittenAtOnce) {
    // The %2C has to come back unchanged, since neither the setter nor the file may decode it.
    EXPECT_TRUE(shared.SetCookieSetting("SESSDATA=x%2Cy"));
    EXPECT_TRUE(shared.SetDefaultEndpoint("http://mine.test/"));
    EXPECT_TRUE(shared.SetSubtitleMode(2));
    EXPECT_EQ(Stored("解析", "Cookie"), "SESSDATA=x%2Cy");
    EXPECT_EQ(Stored("解析", "默认接口"), "http://mine.test/");
    EXPECT_EQ(Stored("下载", "字幕模式"), "2");
    EXPECT_EQ(shared.CookieSetting(), "SESSDATA=x%2Cy");
    EXPECT_EQ(shared.DefaultEndpoint(), "http://mine.test/");
    EXPECT_EQ(shared.SubtitleMode(), 2);

    // This run's choices: never written when they change.
    const std::string before = test::ReadFile(Path());
    // The file's whole content is compared before and after, so a write to any key would be
    // noticed. The flag of the user values shows that advanced mode was not stored there either.
    shared.UseEndpoint("http://other.test/");
    shared.SetAdvancedMode(true);
    EXPECT_EQ(test::ReadFile(Path()), before);
    EXPECT_FALSE(userValues.written());
}

// What the start loaded is what the shutdown writes back, a hand edit in between or not.
TEST_F(PreferencesTest, SaveWritesTheHiddenValuesAndTheUserValue) {
    store.WriteIni("下载", "获取直链", "真");
    store.WriteIni("下载", "最小文件大小", "64");
    userValues.WriteAutoTask(1);
    shared.Load();
    // An edit made after the load. Save puts the loaded 64 back over this 1.
    store.WriteIni("下载", "最小文件大小", "1");
    // Kept in memory until Save, which then turns the user value from 1 into 0.
    shared.SetAdvancedMode(false);
    shared.Save();
    EXPECT_EQ(Stored("下载", "获取直链"), "真");
    EXPECT_EQ(Stored("下载", "最小文件大小"), "64");
    EXPECT_EQ(userValues.ReadAutoTask(), 0u);
}

TEST_F(PreferencesTest, AFailedWriteKeepsTheValueForThisRunExceptTheDefaultEndpoint) {
    // The folder "gone" is never created, so each write to this store fails.
    SettingsStore unwritable(dir / "gone/ferrodot.ini");
    unwritable.SetRunTimeDefault(setting::kDefaultEndpoint, kBuiltIn);
    Preferences settings(unwritable, userValues);
    EXPECT_FALSE(settings.SetCookieSetting("a=1"));
    EXPECT_FALSE(settings.SetSubtitleMode(3));
    // Unlike the cookie and the subtitle mode, a default endpoint that could not be stored is
    // dropped, and the built-in one stays in force.
    EXPECT_FALSE(settings.SetDefaultEndpoint("http://mine.test/"));
    EXPECT_EQ(settings.CookieSetting(), "a=1");
    EXPECT_EQ(settings.SubtitleMode(), 3);
    EXPECT_EQ(settings.DefaultEndpoint(), kBuiltIn);
}

// The auto-task run points the current endpoint at each season while the window reads it.
TEST_F(PreferencesTest, ValuesWrittenOnOneThreadAreSeenWhole) {
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            const std::string seen = shared.CurrentEndpoint();
            // Each writer sets 64 copies of its own letter, so a string with two different letters
            // mixes two writes. The empty check comes first because no endpoint is set at the
            // start, and seen[0] would then be no letter.
            if (!seen.empty() && seen.find_first_not_of(seen[0]) != std::string::npos) ++torn;
        }
    });
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([this, i] {
            for (int n = 0; n < 1000; ++n)
                shared.UseEndpoint(std::string(64, static_cast<char>('a' + i)));
        });
    }
    for (auto& t : writers) t.join();
    // Set only after the writers have been joined, so the reader keeps reading during all 4000
    // writes.
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    // Whichever writer came last, its value must be there in full: 64 equal letters.
    const std::string endpoint = shared.CurrentEndpoint();
    ASSERT_EQ(endpoint.size(), 64u);
    EXPECT_EQ(endpoint.find_first_not_of(endpoint[0]), std::string::npos);
}

}  // namespace
}  // namespace ferrodot
