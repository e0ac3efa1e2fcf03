/*
 * Checks whom Preferences tells about a change, when, and on which thread. The fixture subscribes
 * one listener that records each key as "section/key", and the tests compare that record after
 * calling setters. A change is told once, after the new value can be read; loading, saving and
 * refused changes are not told. Further listeners read, change settings or unsubscribe from inside
 * the call, so telling them must leave Preferences usable.
 */
#include "app/preferences.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "support/memory_user_values.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

class PreferencesChangeTest : public testing::Test {
  protected:
    PreferencesChangeTest() {
        // The key's parts are copied into strings, so the record does not depend on how long the
        // key passed to the listener lives.
        subscription = preferences.Subscribe([this](const SettingKey& key) {
            told.push_back(std::string(key.section) + "/" + std::string(key.key));
        });
    }

    // The order of these members matters: store takes its path from dir, and preferences is built
    // on store and userValues. The constructor's body subscribes once all of them exist, told
    // included.
    test::TempDir dir;
    SettingsStore store{dir / "ferrodot.ini"};
    test::MemoryUserValues userValues;
    Preferences preferences{store, userValues};
    std::vector<std::string> told;
    int subscription = 0;
};

struct ChangeCase {
    const char* name;
    std::function<void(Preferences&)> change;
    // A key outside any section has an empty section name, so its text starts with the slash, as
    // in "/autoTask".
    const char* told;  // section/key
};

class EachChange : public PreferencesChangeTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(EachChange, IsToldOnceByItsKey) {
    GetParam().change(preferences);
    // Comparing the whole list catches a wrong key, a missing call and a second call alike.
    EXPECT_EQ(told, std::vector<std::string>{GetParam().told});
}

// ChooseEndpoint and UseEndpoint are told under the same key, since both change the current
// endpoint. The (void) casts drop the setters' success flags, which the tests below check. The
// last argument makes the case name part of the test name, so names must be unique and contain
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Setters, EachChange,
    testing::Values(
        ChangeCase{"SaveFolder", [](Preferences& p) { p.SetSaveFolder("/srv"); }, "下载/目录"},
        ChangeCase{"Quality", [](Preferences& p) { p.SetQuality("4K"); }, "下载/质量"},
        ChangeCase{"Format", [](Preferences& p) { p.SetOutputFormat("mkv"); }, "下载/输出格式"},
        ChangeCase{"Tasks", [](Preferences& p) { p.SetConcurrentTasks("2"); }, "下载/同时任务数"},
        ChangeCase{"AutoTitle", [](Preferences& p) { p.SetAutoTitle(false); },
                   "下载/多P自动加主标题"},
        ChangeCase{"AutoFolder", [](Preferences& p) { p.SetAutoFolder(true); },
                   "下载/自动以视频标题创建目录"},
        ChangeCase{"AutoExit", [](Preferences& p) { p.SetAutoExit(true); }, "/自动退出"},
        ChangeCase{"Cookie", [](Preferences& p) { (void)p.SetCookieSetting("a=1"); },
                   "解析/Cookie"},
        ChangeCase{"SubtitleMode", [](Preferences& p) { (void)p.SetSubtitleMode(2); },
                   "下载/字幕模式"},
        ChangeCase{"DefaultEndpoint",
                   [](Preferences& p) { (void)p.SetDefaultEndpoint("http://mine.test/"); },
                   "解析/默认接口"},
        ChangeCase{"ChosenEndpoint", [](Preferences& p) { p.ChooseEndpoint(2, "http://b.test/"); },
                   "解析/当前接口"},
        ChangeCase{"UsedEndpoint", [](Preferences& p) { p.UseEndpoint("http://c.test/"); },
                   "解析/当前接口"},
        ChangeCase{"AdvancedMode", [](Preferences& p) { p.SetAdvancedMode(true); }, "/autoTask"},
        ChangeCase{"AnyKey", [](Preferences& p) { (void)p.Set(setting::kSpeedLimit, 100); },
                   "下载/限速"}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

// A listener reads the new value, not the old one.
TEST_F(PreferencesChangeTest, TheValueIsInPlaceWhenTheListenerIsTold) {
    std::string seen;
    const int id = preferences.Subscribe([&](const SettingKey& key) {
        // Reads back through Preferences from inside the call. This would hang if listeners were
        // called under a non-recursive lock that CurrentEndpoint takes too.
        if (key == KeyOf(setting::kCurrentEndpoint)) seen = preferences.CurrentEndpoint();
    });
    preferences.ChooseEndpoint(1, "http://a.test/");
    EXPECT_EQ(seen, "http://a.test/");
    EXPECT_EQ(store.Get(setting::kCurrentEndpoint), 1) << "the choice is stored for the next start";
    preferences.UseEndpoint("http://run.test/");
    EXPECT_EQ(seen, "http://run.test/");
    EXPECT_EQ(store.Get(setting::kCurrentEndpoint), 1) << "a run's endpoint is not stored";
    // The listener refers to the local variable seen, while preferences lives on until the fixture
    // is destroyed, so the listener has to go before the test returns.
    preferences.Unsubscribe(id);
}

TEST_F(PreferencesChangeTest, LoadAndSaveTellNoOneAndAnUnknownQualityChangesNothing) {
    // Goes straight to the store, past Preferences, so the load finds a quality other than the
    // default and still tells nobody.
    store.WriteIni("下载", "质量", "720P");
    preferences.Load();
    preferences.Save();
    preferences.SetQuality("16K");
    EXPECT_TRUE(told.empty());
}

// A write the file refuses changes nothing on disk, so nobody is told of it.
TEST_F(PreferencesChangeTest, AKeyTheFileRefusedIsNotTold) {
    // A store without a path has no file, so its writes fail.
    SettingsStore nowhere;
    Preferences unstored(nowhere, userValues);
    int calls = 0;
    const int id = unstored.Subscribe([&](const SettingKey&) { ++calls; });
    // These two leave the value as it was when the write fails, so calls stays 0. The cookie
    // setter below also returns false but keeps the value for this run, which brings calls to 1.
    EXPECT_FALSE(unstored.Set(setting::kSpeedLimit, 100));
    EXPECT_FALSE(unstored.SetDefaultEndpoint("http://mine.test/"));
    EXPECT_EQ(calls, 0);
    // This run's value still changes, and is told.
    EXPECT_FALSE(unstored.SetCookieSetting("a=1"));
    EXPECT_EQ(calls, 1);
    unstored.Unsubscribe(id);
}

TEST_F(PreferencesChangeTest, AnUnsubscribedListenerIsToldNothingMore) {
    preferences.Unsubscribe(subscription);
    preferences.SetAutoExit(true);
    EXPECT_TRUE(told.empty());
}

// A listener that changes a setting itself is told of that change too, and may leave.
TEST_F(PreferencesChangeTest, AListenerMayChangeASettingAndUnsubscribeItself) {
    // Declared before the subscription so that the listener can capture it; it holds the real id
    // by the time the first change is made.
    int id = 0;
    id = preferences.Subscribe([&](const SettingKey& key) {
        if (key != kAutoExitKey) return;
        preferences.Unsubscribe(id);
        preferences.SetAutoFolder(true);
    });
    // The first change records auto exit, then the nested auto folder change. By the second change
    // the inner listener is gone, so only auto exit is added, three entries in all.
    preferences.SetAutoExit(true);
    preferences.SetAutoExit(false);
    EXPECT_EQ(told,
              (std::vector<std::string>{"/自动退出", "下载/自动以视频标题创建目录", "/自动退出"}));
    EXPECT_TRUE(preferences.Options().autoFolder);
}

// Changes on other threads are told on those threads, each once.
TEST_F(PreferencesChangeTest, ChangesFromSeveralThreadsAreEachToldOnce) {
    // The fixture's listener appends to a vector without a lock, which four threads must not do at
    // once. An atomic counter takes its place.
    preferences.Unsubscribe(subscription);
    std::atomic<int> calls{0};
    const int id = preferences.Subscribe([&](const SettingKey&) { ++calls; });
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([this] {
            // The same address is set every time and every call still counts: 4 threads times 250
            // calls give 1000.
            for (int n = 0; n < 250; ++n) preferences.UseEndpoint("http://x.test/");
        });
    }
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(calls, 1000);
    preferences.Unsubscribe(id);
}

}  // namespace
}  // namespace ferrodot
