/*
 * Runs the endpoint selector and the settings editor against one Base64 list file in a temporary
 * directory, with recorded dialogs and a fake endpoint box in place of windows. Both share the
 * preferences and the file: the editor rewrites lines and reports a change, and the selector, told
 * of it when the settings window closes, reloads the entries and finds the chosen one again. The
 * tests load the list before selecting and call InitApiSettings before editing rows. Expected
 * dialogs are compared as event strings from the log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/background_threads.h"
#include "app/clock.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "net/base64.h"
#include "net/list_file.h"
#include "service_client/api_settings_editor.h"
#include "service_client/endpoint_selector.h"
#include "service_client/parse_service.h"
#include "service_client/recording_http_client.h"
#include "service_client/service_fakes.h"
#include "support/fake_parsing_service.h"
#include "support/file_size_limit.h"
#include "support/memory_user_values.h"
#include "support/refused_files.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

using Events = std::vector<std::string>;
constexpr const char* kBuiltIn = "https://builtin.test/api.php";

class LogLines final : public LogSink {
  public:
    void AppendLogLine(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

class EndpointsTest : public ::testing::Test {
  protected:
    // The built-in address is registered as the run-time default before the preferences load;
    // tests that choose entry 0 without setting another default expect kBuiltIn back.
    EndpointsTest() {
        logger.SetSink(&logLines);
        settings.SetRunTimeDefault(setting::kDefaultEndpoint, kBuiltIn);
        preferences.Load();
        test::LogDialogs(dialogs, log);
    }

    // Each address is encoded together with its own CRLF, and the encoded lines are joined by CRLF
    // with none after the last, the same layout that the editor's writes are compared with.
    void WriteList(const std::vector<std::string>& addresses) {
        std::string text;
        for (const std::string& address : addresses) {
            if (!text.empty()) text += "\r\n";
            text += Base64Encode(address + "\r\n");
        }
        test::WriteFile(listPath, text);
    }
    // Reads the file again instead of asking the editor, so a comparison proves what reached the
    // disk and not just what the editor holds in memory.
    std::vector<std::string> ListedAddresses() const {
        std::vector<std::string> addresses;
        for (const ListFileEntry& entry : LoadListFile(listPath))
            addresses.push_back(FieldOf(entry.fields, 1));
        return addresses;
    }

    // Members are built from top to bottom and destroyed in reverse. The directory must come
    // before the paths made from it, and the services before the selector and editor that are
    // given them.
    test::TempDir temp;
    std::string listPath = temp / "apiList.txt";
    SettingsStore settings{temp / "ferrodot.ini"};
    test::MemoryUserValues userValues;
    Preferences preferences{settings, userValues};
    SystemClock clock;
    Logger logger{clock};
    LogLines logLines;
    test::EventLog log;
    test::RecordingDialogs dialogs;
    test::FakeEndpointBox box;
    BackgroundThreads threads;
    Services services{logger, dialogs, preferences, threads, clock};
    EndpointSelector selector{EndpointSelectorParts{services, box, listPath}};
    ApiSettingsEditor editor{ApiSettingsParts{services, listPath, kBuiltIn}};
};

TEST_F(EndpointsTest, MissingListGivesOnlyTheDefaultEntry) {
    selector.LoadEndpointList();
    // The default entry has no line in the file, which its number -1 marks; entries from the file
    // carry line numbers counted from 1.
    EXPECT_EQ(box.entries, (std::vector<EndpointEntry>{{"默认接口", -1}}));
    ASSERT_FALSE(logLines.lines.empty());
    EXPECT_NE(logLines.lines.back().find("正在读取接口列表..."), std::string::npos);
    EXPECT_TRUE(log.Events().empty());
}

TEST_F(EndpointsTest, OnlyTheFirstHundredLinesAreLoaded) {
    std::vector<std::string> addresses;
    // 101 addresses are one more than the limit, the smallest list that triggers the message.
    for (int i = 1; i <= 101; ++i) addresses.push_back("http://e" + std::to_string(i) + ".test/");
    WriteList(addresses);
    selector.LoadEndpointList();
    EXPECT_EQ(log.Events(),
              (Events{"message info 初始化|接口数量已经超过100个，程序只会加载前100个接口地址！"}));
    // The default entry plus 100 lines from the file; e101 is left out.
    ASSERT_EQ(box.entries.size(), 101u);
    EXPECT_EQ(box.entries[1], (EndpointEntry{"http://e1.test/", 1}));
    EXPECT_EQ(box.entries[100], (EndpointEntry{"http://e100.test/", 100}));
}

TEST_F(EndpointsTest, ARefusedListGivesOnlyTheDefaultEntrySaidOnceAndIsNotWritten) {
    const std::string line = Base64Encode("http://a.test/\r\n");
    for (const test::RefusedKind kind : test::AllRefusedKinds()) {
        SCOPED_TRACE(test::NameOf(kind));
        // A new directory for each kind keeps the files apart, and since the log is shared between
        // rounds it is emptied below before the warnings are counted.
        test::TempDir here;
        const std::string kept = here / "apiList.txt";
        test::MakeRefused(kept, kind, kMaxListFileBytes, line);
        logLines.lines.clear();
        EndpointSelector refused{EndpointSelectorParts{services, box, kept}};
        refused.LoadEndpointList();
        // The second load repeats the refusal, so the count of 1 below shows that one selector
        // warns once and not on each load.
        refused.LoadEndpointList();
        EXPECT_EQ(box.entries, (std::vector<EndpointEntry>{{"默认接口", -1}}));
        const std::string warning =
            "接口列表文件 " + kept + " 不是普通文件或过大，未读取也不会改写";
        EXPECT_EQ(std::count_if(logLines.lines.begin(), logLines.lines.end(),
                                [&](const std::string& l) {
                                    return l.find("WARN] " + warning) != std::string::npos;
                                }),
                  1);
        ApiSettingsEditor refusedEditor{ApiSettingsParts{services, kept, kBuiltIn}};
        refusedEditor.InitApiSettings();
        // The editor must refuse as well: writing a list that it could not read would replace the
        // user's file with the new address alone.
        EXPECT_FALSE(refusedEditor.AddEndpoint("http://new.test/"));
        EXPECT_TRUE(test::StillRefusedAsMade(kept, kind, kMaxListFileBytes, line));
    }
}

TEST_F(EndpointsTest, EmptyLinesKeepTheirNumbers) {
    test::WriteFile(listPath, Base64Encode("http://a.test/\r\n") + "\r\n\r\n" +
                                  Base64Encode("http://b.test/\r\n"));
    selector.LoadEndpointList();
    EXPECT_EQ(box.entries, (std::vector<EndpointEntry>{
                               {"默认接口", -1}, {"http://a.test/", 1}, {"http://b.test/", 3}}));
}

TEST_F(EndpointsTest, SelectionSetsTheEndpointAndIsStored) {
    WriteList({"http://a.test/", "http://b.test/"});
    selector.LoadEndpointList();
    // Entry 0 is the default, so 2 means b.test. The number itself is stored as text, and choosing
    // the default stores "0" instead of removing the key, which would read back as the empty
    // fallback.
    selector.SelectEndpoint(2);
    EXPECT_EQ(preferences.CurrentEndpoint(), "http://b.test/");
    EXPECT_EQ(settings.ReadIni("解析", "当前接口", ""), "2");
    selector.SelectEndpoint(0);
    EXPECT_EQ(preferences.CurrentEndpoint(), kBuiltIn);
    EXPECT_EQ(settings.ReadIni("解析", "当前接口", ""), "0");
}

TEST_F(EndpointsTest, SettingsWindowShowsTheDefaultRowThenTheList) {
    WriteList({"http://a.test/", "http://b.test/"});
    editor.InitApiSettings();
    // The first field is the number shown, counted from 1 with the default row included; the
    // second is the line in the file. The two therefore differ by one for listed addresses.
    EXPECT_EQ(editor.Rows(),
              (std::vector<EndpointRow>{
                  {"1", -1, "默认接口"}, {"2", 1, "http://a.test/"}, {"3", 2, "http://b.test/"}}));
    // Rows are picked by position from 0, so 2 is the row shown as "3".
    EXPECT_EQ(editor.PickEndpointRow(2), "http://b.test/");
    EXPECT_FALSE(editor.EndpointListChanged());

    preferences.SetDefaultEndpoint("http://mine.test/");
    editor.InitApiSettings();
    // Once the default has an address of its own, the row shows that address in place of the
    // label.
    EXPECT_EQ(editor.Rows()[0].api, "http://mine.test/");
}

TEST_F(EndpointsTest, AddRefusesEmptyAndDuplicateAddresses) {
    WriteList({"http://a.test/"});
    editor.InitApiSettings();
    EXPECT_FALSE(editor.AddEndpoint(""));
    // Both refusals give a message and leave the file alone, so the change flag stays false; it
    // turns true only after the successful add below.
    EXPECT_FALSE(editor.AddEndpoint("http://a.test/"));
    EXPECT_EQ(log.Events(), (Events{"message warning 添加接口|接口地址不能为空",
                                    "message warning |存在相同的接口地址，添加失败"}));
    EXPECT_EQ(editor.Rows().size(), 2u);
    EXPECT_FALSE(editor.EndpointListChanged());

    // The duplicate check is case-sensitive: A.test differs from a.test and is accepted, even
    // though host names ignore case.
    EXPECT_TRUE(editor.AddEndpoint("http://A.test/"));
    EXPECT_EQ(editor.Rows().back(), (EndpointRow{"3", 2, "http://A.test/"}));
    EXPECT_EQ(ListedAddresses(), (std::vector<std::string>{"http://a.test/", "http://A.test/"}));
    EXPECT_TRUE(editor.EndpointListChanged());
}

TEST_F(EndpointsTest, RecordsAreWrittenAsTheAddressFollowedByCrLf) {
    // An older file holds a record of the address alone; both forms read the same.
    test::WriteFile(listPath, Base64Encode("http://old.test/"));
    editor.InitApiSettings();
    ASSERT_TRUE(editor.AddEndpoint("http://new.test/"));
    ASSERT_TRUE(editor.ModifyEndpoint(1, "http://changed.test/"));
    // The raw bytes are compared because both record forms decode to the same address. Modifying
    // row 1 also moves the old record to the form with CRLF.
    EXPECT_EQ(test::ReadFile(listPath), Base64Encode("http://changed.test/\r\n") + "\r\n" +
                                            Base64Encode("http://new.test/\r\n"));
    EXPECT_EQ(ListedAddresses(),
              (std::vector<std::string>{"http://changed.test/", "http://new.test/"}));
}

TEST_F(EndpointsTest, ModifyOfTheDefaultRowChangesTheDefaultEndpoint) {
    WriteList({"http://a.test/"});
    editor.InitApiSettings();
    // Without a chosen row the edit fails silently; the empty log at the end covers this call too.
    EXPECT_FALSE(editor.ModifyEndpoint(std::nullopt, "http://x.test/"));
    // Row 0 is kept in the preferences and the ini file, not in the list file, so a.test must
    // still be the only listed address afterwards.
    EXPECT_TRUE(editor.ModifyEndpoint(0, "http://mine.test/"));
    EXPECT_EQ(preferences.DefaultEndpoint(), "http://mine.test/");
    EXPECT_EQ(settings.ReadIni("解析", "默认接口", ""), "http://mine.test/");
    EXPECT_EQ(editor.Rows()[0], (EndpointRow{"1", -1, "http://mine.test/"}));
    EXPECT_EQ(ListedAddresses(), (std::vector<std::string>{"http://a.test/"}));

    EXPECT_TRUE(editor.ModifyEndpoint(1, "http://b.test/"));
    EXPECT_EQ(ListedAddresses(), (std::vector<std::string>{"http://b.test/"}));
    EXPECT_EQ(editor.Rows()[1].api, "http://b.test/");
    EXPECT_TRUE(log.Events().empty());
}

TEST_F(EndpointsTest, DeleteRefusesTheDefaultRowAndRenumbersTheRest) {
    WriteList({"http://a.test/", "http://b.test/", "http://c.test/"});
    editor.InitApiSettings();
    EXPECT_FALSE(editor.DeleteEndpoint(0));
    EXPECT_EQ(log.Events(), (Events{"message info |默认接口不可删除"}));
    EXPECT_FALSE(editor.EndpointListChanged());

    EXPECT_TRUE(editor.DeleteEndpoint(1));
    EXPECT_EQ(ListedAddresses(), (std::vector<std::string>{"http://b.test/", "http://c.test/"}));
    EXPECT_EQ(editor.Rows(),
              (std::vector<EndpointRow>{
                  {"1", -1, "默认接口"}, {"2", 1, "http://b.test/"}, {"3", 2, "http://c.test/"}}));
    // The row that moved up still names its own line.
    EXPECT_TRUE(editor.ModifyEndpoint(2, "http://d.test/"));
    EXPECT_EQ(ListedAddresses(), (std::vector<std::string>{"http://b.test/", "http://d.test/"}));
}

TEST_F(EndpointsTest, FailedWritesChangeNothing) {
    if (!test::kFileSizeLimitWorks) GTEST_SKIP() << "no per-process file size limit here";
    std::vector<std::string> addresses;
    // Each address has 208 bytes, 210 with its CRLF, and so 280 in Base64. Twenty lines and 19
    // breaks make 5638 bytes, and 19 lines still need 5356, so even the list shortened by a delete
    // exceeds the 4096 allowed below.
    for (int i = 0; i < 20; ++i) addresses.push_back("http://" + std::string(200, 'a' + i) + "/");
    WriteList(addresses);
    editor.InitApiSettings();
    const std::vector<EndpointRow> rows = editor.Rows();
    const std::string before = test::ReadFile(listPath);
    {
        test::FileSizeLimit limit(4096);
        EXPECT_FALSE(editor.AddEndpoint("http://new.test/"));
        EXPECT_FALSE(editor.ModifyEndpoint(1, "http://new.test/"));
        EXPECT_FALSE(editor.DeleteEndpoint(1));
    }
    // A failed delete has its own text. Rows, file and change flag are checked after all three
    // attempts, so a partial write or an early change in memory by one of them would show.
    EXPECT_EQ(log.Events(), (Events{"message error |写入文件失败", "message error |写入文件失败",
                                    "message error |保存接口数据失败"}));
    EXPECT_EQ(editor.Rows(), rows);
    EXPECT_EQ(test::ReadFile(listPath), before);
    EXPECT_FALSE(editor.EndpointListChanged());
}

TEST_F(EndpointsTest, CookieIsEditedInAThreeLinePrompt) {
    preferences.SetCookieSetting("old");
    // No value stands for a cancelled prompt and keeps the cookie, while the empty text queued
    // next is an answer and clears it.
    dialogs.QueueInput(std::nullopt);
    editor.EditCookie();
    EXPECT_EQ(preferences.CookieSetting(), "old");

    dialogs.QueueInput("");
    editor.EditCookie();
    EXPECT_EQ(preferences.CookieSetting(), "");
    // The fallback "unset" tells a setting that is stored empty from one that is missing.
    EXPECT_EQ(settings.ReadIni("解析", "Cookie", "unset"), "");
    EXPECT_EQ(log.Events().front(),
              "input 自定义Cookie|在这里设置或修改自定义Cookie\n自定义Cookie在所有接口都会生效\n"
              "输入为空则清除自定义Cookie|old");
}

// The setting is URL-decoded on its way out; a log-in cookie holds "%" escapes of its own.
TEST_F(EndpointsTest, ALogInCookieIsStoredSoThatRequestsSendItExactly) {
    const std::string header = "SESSDATA=d8%2C17%2Cab%2A31; bili_jct=0a+b; DedeUserID=42";
    ASSERT_TRUE(editor.SetLoginCookie(header));
    // A second store opened on the same ini file takes the cookie from disk, so the check covers
    // the stored form and not a value left in memory.
    SettingsStore file(temp / "ferrodot.ini");
    Preferences restarted(file, userValues);  // as the next start loads it
    test::RecordingHttpClient http;
    ParseService service(http, restarted, test::TestIdentity(kBuiltIn));
    (void)service.AutoListing("x", 80);
    const std::string body = http.Requests().at(0).bodyText;
    // The cookie is the last field of the body, so the rest of the text can be compared whole. If
    // the header were stored as it is, decoding would turn its %2C into a comma.
    EXPECT_EQ(body.substr(body.find("&cookie=")), "&cookie=" + header);
    EXPECT_EQ(preferences.CookieSetting(), restarted.CookieSetting());

    ASSERT_TRUE(editor.LogOut());
    EXPECT_EQ(preferences.CookieSetting(), "");
    EXPECT_EQ(settings.ReadIni("解析", "Cookie", "unset"), "");
}

TEST_F(EndpointsTest, ClosingAChangedWindowReloadsAndReselects) {
    WriteList({"http://a.test/", "http://b.test/"});
    selector.LoadEndpointList();
    selector.SelectEndpoint(2);

    // The callback plays the settings window, and its result tells the selector whether the list
    // was changed.
    box.settingsWindow = [] { return false; };
    selector.OpenApiSettings();
    EXPECT_EQ(box.entries.size(), 3u);

    // The window deleted the first endpoint: b.test stays chosen at its new place.
    box.settingsWindow = [this] {
        editor.InitApiSettings();
        editor.DeleteEndpoint(1);
        return editor.EndpointListChanged();
    };
    selector.OpenApiSettings();
    EXPECT_EQ(box.entries.size(), 2u);
    // Keeping the old number 2 would point past the two remaining entries, so the choice has to
    // follow the address, and the stored number becomes 1.
    EXPECT_EQ(box.selected, 1);
    EXPECT_EQ(preferences.CurrentEndpoint(), "http://b.test/");
    EXPECT_EQ(settings.ReadIni("解析", "当前接口", ""), "1");

    // The default endpoint was in use and got a new address: requests follow it.
    selector.SelectEndpoint(0);
    box.settingsWindow = [this] {
        editor.InitApiSettings();
        editor.ModifyEndpoint(0, "http://mine.test/");
        return editor.EndpointListChanged();
    };
    selector.OpenApiSettings();
    EXPECT_EQ(box.selected, 0);
    // The selector goes on showing the label for a default with a custom address, unlike the
    // editor's row, while the address used for requests changes at once.
    EXPECT_EQ(box.entries[0].text, "默认接口");
    EXPECT_EQ(preferences.CurrentEndpoint(), "http://mine.test/");
}

}  // namespace
}  // namespace ferrodot
