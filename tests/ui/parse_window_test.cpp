/*
 * Drives link parsing in the main window from end to end: real widgets get clicks, pastes, drops
 * and key presses, a fake parsing service answers, and the tests check rows, requests, recorded
 * dialogs and files on disk. The fixture prepares the program's folder but starts the application
 * only on the first use of App() or Window(), so a test that needs other stored settings writes
 * them before that. A click on the parse button does not wait for the reply, so results are
 * awaited with WaitUntil. Work on the modal settings window is queued before the click that opens
 * it, because that click returns only after the window has closed.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "build_settings.h"
#include "net/base64.h"
#include "net/text_encoding.h"
#include "net/url_encoding.h"
#include "service_client/video_list.h"
#include "startup/application.h"
#include "support/fake_parsing_service.h"
#include "support/file_size_limit.h"
#include "support/memory_user_values.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/parse_controller.h"
#include "ui_fixture.h"

namespace ferrodot {
namespace {

namespace fs = std::filesystem;

using Texts = std::vector<std::string>;

// A reply with two rows. `part` is 2, which makes the second row the selected one, and `api_msg`
// is the text for the announcement box. The ids are JSON numbers here and are expected back as
// text, 11 as "11".
const char* kTwoParts = R"({"code":200,"api_msg":"接口公告","data":{"title":"作品","videos":2,
    "bangumi":false,"total":2,"part":2,"list":[
    {"name":"第一部分","cid":11,"avid":1,"bvid":"BV1a"},
    {"name":"第二部分","cid":12,"avid":1,"bvid":"BV1a"}]}})";

std::string Text(const QString& text) {
    return text.toStdString();
}

// Looks a child up by type and object name. The result is null when either does not match, so a
// renamed widget shows up here first.
template <typename W>
W* Find(QWidget& parent, const char* name) {
    return parent.findChild<W*>(QString::fromUtf8(name));
}

// Runs `work` on the next modal window (the API settings window) once it is open, then
// closes it.
void OnNextModal(std::function<void(QWidget&)> work) {
    // A zero timer fires only once an event loop runs. Queued before the click, it therefore runs
    // inside the modal window's own loop, while the click is still blocked.
    QTimer::singleShot(0, [work = std::move(work)] {
        QWidget* modal = QApplication::activeModalWidget();
        // A failed ASSERT leaves only this lambda, not the test. A test that must be sure its work
        // ran has to record that itself.
        ASSERT_NE(modal, nullptr);
        work(*modal);
        // An ASSERT that fails inside `work` returns from `work` alone, so the window is still
        // closed and the blocked click can return.
        modal->close();
    });
}

// Reads the list as the user sees it, one inner vector per top-level row with the text of each
// column, so a whole table can be compared at once.
std::vector<Texts> Rows(QTreeWidget& list) {
    std::vector<Texts> rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        Texts row;
        for (int c = 0; c < list.columnCount(); ++c)
            row.push_back(Text(list.topLevelItem(i)->text(c)));
        rows.push_back(row);
    }
    return rows;
}

// Joins each entry's text and its item data as "text=number". The default endpoint carries -1 and
// the listed ones count from 1, so the first reads "<address>=1".
Texts BoxEntries(QComboBox& box) {
    Texts entries;
    for (int i = 0; i < box.count(); ++i)
        entries.push_back(Text(box.itemText(i)) + "=" + std::to_string(box.itemData(i).toInt()));
    return entries;
}

// The real program started in an empty folder, with the fake service as its first endpoint.
class ParseWindowTest : public testing::Test {
  protected:
    // Lays out the folders and files the program expects but does not start it, which leaves a
    // test free to replace the ini or the endpoint list first.
    ParseWindowTest() {
        for (const char* folder : {"program", "bin", "run"}) fs::create_directories(root / folder);
        // Empty scripts stand in for the two tools. They need the execute permission to count as
        // programs, and App() makes their folder the whole search path.
        for (const char* program : {"bin/wget", "bin/ffmpeg"}) {
            test::WriteFile(root / program, "#!/bin/sh\n");
            fs::permissions(root / program, fs::perms::owner_all);
        }
        // The stored index 1 means the first address in the list, since index 0 is the default
        // endpoint. Together these two lines make the fake service the current endpoint.
        WriteEndpoints({service.Endpoint()});
        WriteIni("当前接口=1");
    }

    // ferrodot.ini with one line in [解析] (the file is GBK).
    void WriteIni(const std::string& line) {
        test::WriteFile(programFolder + "/ferrodot.ini", Utf8ToLocal("[解析]\r\n" + line + "\r\n"));
    }

    // Encodes each address on its own, with its line end inside the Base64, and puts a plain line
    // end between the encoded pieces but none after the last. The start-up reads this list, so
    // call it before App().
    void WriteEndpoints(const Texts& addresses) {
        std::string text;
        for (const std::string& address : addresses) {
            if (!text.empty()) text += "\r\n";
            text += Base64Encode(address + "\r\n");
        }
        test::WriteFile(listPath, text);
    }

    // Starts the program on the first call and returns the same instance afterwards. What the test
    // wrote to the ini or the list before that call is what the start-up sees.
    Application& App() {
        if (!app) {
            StartupOptions options;
            // Program folder, search path and instance folder all lie under this test's own
            // temporary folder, so tests do not share files.
            options.folders = PortableFolders(programFolder);
            options.searchPath = {root / "bin"};
            options.instanceFolder = QString::fromStdString(root / "run");
            app = std::make_unique<Application>(options, dialogs, userValues, clock);
            // An empty optional is the result of a start that may go on to the window.
            EXPECT_EQ(app->Start(), std::nullopt);
        }
        return *app;
    }
    MainWindow& Window() { return App().window(); }

    // Returns before the service has answered. Callers wait for the rows, the dialogs or the
    // requests they expect.
    void ParseLink(const std::string& link) {
        Window().linkEdit()->setText(QString::fromStdString(link));
        Window().parseButton()->click();
    }

    // Declared first because the two paths below are built from it, and they must exist before the
    // constructor body writes files.
    test::TempDir root;
    std::string programFolder = root / "program";
    std::string listPath = programFolder + "/apiList.txt";
    test::FakeParsingService service;
    test::RecordingDialogs dialogs;
    test::MemoryUserValues userValues;
    test::FixedClock clock{2024, 5, 7, 9, 5, 3};
    // Declared last so that it is destroyed first: the application was given the dialogs, user
    // values and clock above and talks to the service, so these must outlive it.
    std::unique_ptr<Application> app;
};

TEST_F(ParseWindowTest, ParseButtonFillsTheVideoList) {
    service.Answer("auto", kTwoParts);
    Window().autoTitleBox()->click();  // off: the parts keep their own titles
    ParseLink("https://v.test/BV1a");

    QTreeWidget& list = *Window().videoList();
    ASSERT_TRUE(test::WaitUntil([&] { return list.topLevelItemCount() == 2; }));
    // The columns are row number, title, cid, avid and bvid.
    EXPECT_EQ(Rows(list), (std::vector<Texts>{{"1", "第一部分", "11", "1", "BV1a"},
                                              {"2", "第二部分", "12", "1", "BV1a"}}));
    ASSERT_EQ(list.selectedItems().size(), 1);
    // `part` 2 in the reply counts from 1, so the selected row has index 1. The controller's own
    // list agrees: its Row(1) holds cid 12.
    EXPECT_EQ(list.indexOfTopLevelItem(list.selectedItems().first()), 1);
    EXPECT_EQ(App().parseController().videoList().Row(1)->cid, "12");

    const auto requests = service.Requests();
    // One request is enough for both parts, as the reply lists them together.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].raw.Header("User-Agent"), App().userAgent());
    EXPECT_EQ(requests[0].Param("qn"), "80");
    EXPECT_TRUE(dialogs.Records().empty());
}

TEST_F(ParseWindowTest, AnnouncementIsShownAndHiddenByItsLink) {
    service.Answer("auto", kTwoParts);
    ParseLink("https://v.test/BV1a");
    QLineEdit& box = *Window().announcementEdit();
    // The window is never shown in this test, so isVisible() would be false for everything.
    // isVisibleTo() tells whether the box would appear if the window were shown.
    ASSERT_TRUE(test::WaitUntil([&] { return box.isVisibleTo(&Window()); }));
    EXPECT_EQ(Text(box.text()), "接口公告");
    EXPECT_TRUE(Window().announcementHideLink()->isVisibleTo(&Window()));

    // Emits the signal that a click on the link in the label would cause, which spares the test
    // from finding the link's position in the text.
    emit Window().announcementHideLink()->linkActivated(QStringLiteral("hide"));
    EXPECT_FALSE(box.isVisibleTo(&Window()));
    EXPECT_FALSE(Window().announcementHideLink()->isVisibleTo(&Window()));

    // From another thread, as the update check calls it.
    std::thread([&] { App().parseController().announcement().ShowAnnouncement("更新"); }).join();
    // The thread has ended by now, but widgets may be changed only on the UI thread, so the box
    // may follow later, when this thread handles its events.
    ASSERT_TRUE(test::WaitUntil([&] { return box.isVisibleTo(&Window()); }));
    EXPECT_EQ(Text(box.text()), "更新");
}

// Lists two rows first, so that the empty list at the end shows that the failure removed them.
TEST_F(ParseWindowTest, FailedParseBeepsAndEmptiesTheList) {
    service.Answer("auto", kTwoParts);
    ParseLink("https://v.test/BV1a");
    ASSERT_TRUE(test::WaitUntil([&] { return Window().videoList()->topLevelItemCount() == 2; }));

    service.Answer("auto", R"({"code":-404,"msg":"视频不存在"})");
    ParseLink("https://v.test/none");
    // Two records are the beep and then the message box with the service's `msg`. The successful
    // parse before it added none, or the beep would not be record 0.
    ASSERT_TRUE(test::WaitUntil([&] { return dialogs.Count() == 2; }));
    EXPECT_EQ(dialogs.Records()[0].kind, test::RecordedDialog::Kind::Beep);
    EXPECT_EQ(dialogs.Last().text, "视频不存在");
    EXPECT_EQ(dialogs.Last().caption, "错误");
    // Rows of the earlier link would otherwise be queued as if they were this one's.
    EXPECT_EQ(Window().videoList()->topLevelItemCount(), 0);
    EXPECT_EQ(App().parseController().videoList().RowCount(), 0u);
    EXPECT_FALSE(Window().announcementEdit()->isVisibleTo(&Window()));
}

// Follows two links from one paste through the list to the download requests. The short id "ss1"
// has to grow into the full season address, and the third row has to remember that it is part 1 of
// the second link.
TEST_F(ParseWindowTest, TwoLinksInOnePasteListBothAndQueueEachRowFromItsOwnLink) {
    const std::string season = build::kSiteUrl + std::string("/bangumi/play/ss1");
    // One answer function serves both stages. Requests with `p` ask for the streams of a single
    // part, those without it ask for a link's part list. Param() returns values still encoded,
    // hence the comparison with UrlEncode(season).
    service.Answer("auto", [&](const test::ServiceRequest& request) {
        std::string body;
        if (!request.Param("p").empty()) {
            body = R"({"code":200,"data":{"title":"T","dash":{"video":{"url":"http://v/"},)"
                   R"("audio":{"url":"http://a/"}}}})";
        } else if (request.Param("url") == UrlEncode(season)) {
            body = kTwoParts;
        } else {
            body = R"({"code":200,"data":{"title":"单个","videos":1,"part":1,
                "list":[{"cid":21,"avid":2,"bvid":"BV2"}]}})";
        }
        return test::FakeResponse{200, body, "application/json"};
    });
    Window().autoTitleBox()->click();  // off: the parts keep their own titles
    // Two lines, one link each; the second has a title in front of its address, as shared text
    // does.
    QGuiApplication::clipboard()->setText(QStringLiteral("ss1\n【单个】 https://v.test/two\n"));
    Window().show();
    Window().activateWindow();
    // Keyboard focus needs an active window, so the test waits for that before it gives the list
    // the focus and sends Ctrl+V.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    Window().videoList()->setFocus();
    QTest::keyClick(Window().videoList(), Qt::Key_V, Qt::ControlModifier);

    QTreeWidget& list = *Window().videoList();
    ASSERT_TRUE(test::WaitUntil([&] { return list.topLevelItemCount() == 3; }));
    EXPECT_EQ(Rows(list), (std::vector<Texts>{{"1", "第一部分", "11", "1", "BV1a"},
                                              {"2", "第二部分", "12", "1", "BV1a"},
                                              {"3", "单个", "21", "2", "BV2"}}));
    // The box keeps what was pasted; the rows know their links.
    EXPECT_EQ(Text(Window().linkEdit()->text()), "ss1 【单个】 https://v.test/two");

    // Forgets the two parse requests, so that the three counted next are the ones for the queued
    // rows.
    service.ClearRequests();
    Window().downloadAllButton()->click();
    ASSERT_TRUE(service.WaitForRequests(3));
    std::vector<Texts> asked;
    for (const test::ServiceRequest& request : service.Requests())
        asked.push_back({request.Param("url"), request.Param("p")});
    // `p` is the part's number within its own link and not the row number: row 3 asks for part 1
    // of the second link.
    EXPECT_EQ(asked, (std::vector<Texts>{{UrlEncode(season), "1"},
                                         {UrlEncode(season), "2"},
                                         {UrlEncode("https://v.test/two"), "1"}}));

    ASSERT_TRUE(test::WaitUntil([&] { return Window().taskList()->topLevelItemCount() == 3; }));

    // The selected row alone asks for its own link, whatever the box says now.
    Window().linkEdit()->setText(QStringLiteral("https://v.test/other"));
    // Cleared again so that index 0 below is the request of the single selected row.
    service.ClearRequests();
    list.clearSelection();
    list.topLevelItem(2)->setSelected(true);
    Window().downloadSelectedButton()->click();
    ASSERT_TRUE(service.WaitForRequests(1));
    EXPECT_EQ(service.Requests()[0].Param("url"), UrlEncode("https://v.test/two"));
    EXPECT_EQ(service.Requests()[0].Param("p"), "1");
}

// Replays a drag by hand. The events go to the list's viewport, because that is the widget under
// the mouse in a scrolling view.
TEST_F(ParseWindowTest, DroppedShareTextIsParsedAtOnce) {
    service.Answer("auto", kTwoParts);
    QMimeData share;
    share.setText(QString::fromUtf8("【作品-哔哩哔哩】 https://b23.tv/Ab1"));
    QWidget* target = Window().videoList()->viewport();
    // A drop is preceded by an enter event in which the target accepts the data, so both are sent
    // in that order. sendEvent() delivers at once, so `share` may live on the stack.
    QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, &share, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(target->rect().center()), Qt::CopyAction, &share, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);

    ASSERT_TRUE(service.WaitForRequests(1));
    // Only the address is sent; the bracketed title before it is left out.
    EXPECT_EQ(service.Requests()[0].Param("url"), UrlEncode("https://b23.tv/Ab1"));
    ASSERT_TRUE(test::WaitUntil([&] { return Window().videoList()->topLevelItemCount() == 2; }));
}

// Nothing is listed or selected here, so the three download clicks serve purely as the gesture,
// and the parse click completes it.
TEST_F(ParseWindowTest, GestureOfThreeDownloadClicksSwitchesTheAdvancedMode) {
    for (int i = 0; i < 3; ++i) Window().downloadSelectedButton()->click();
    Window().parseButton()->click();
    EXPECT_TRUE(App().preferences().AdvancedMode());
    // The gesture takes effect at the next start; the panel's button at once.
    EXPECT_FALSE(Window().autoTaskPanel()->isVisibleTo(&Window()));
    EXPECT_EQ(dialogs.Last().text, "已启用高级功能！重启程序生效");
    EXPECT_EQ(dialogs.Last().icon, DialogIcon::Information);
    EXPECT_EQ(dialogs.Last().caption, "");

    // One more click and another parse do not switch the mode back. The count is 0 again after the
    // parse, so an unfinished gesture does not carry over.
    Window().downloadSelectedButton()->click();  // the fourth
    Window().parseButton()->click();
    EXPECT_TRUE(App().preferences().AdvancedMode());
    EXPECT_TRUE(service.WaitForRequests(1));
    EXPECT_EQ(App().parseController().linkParser().AdvancedClickCount(), 0);
}

TEST_F(ParseWindowTest, StartUpLoadsTheEndpointsAndSelectsTheStoredOne) {
    EXPECT_EQ(BoxEntries(*Window().endpointBox()),
              (Texts{"默认接口=-1", service.Endpoint() + "=1"}));
    EXPECT_EQ(Window().endpointBox()->currentIndex(), 1);
    EXPECT_EQ(App().preferences().CurrentEndpoint(), service.Endpoint());
}

// The stored index 5 has no entry in a box of two, the default and one address, so the program
// falls back to the default.
TEST_F(ParseWindowTest, StoredIndexBeyondTheListUsesTheDefaultEndpoint) {
    WriteIni("当前接口=5");
    EXPECT_EQ(Window().endpointBox()->count(), 2);
    EXPECT_EQ(App().preferences().CurrentEndpoint(), App().preferences().DefaultEndpoint());
    // No [解析] 默认接口 is stored: the default is this run's built-in endpoint.
    EXPECT_EQ(App().preferences().DefaultEndpoint(), App().builtInEndpoint());
}

// 101 addresses are cut to 100. With the default entry in front, the box again holds 101, which is
// why the count equals the number written.
TEST_F(ParseWindowTest, MoreThanAHundredEndpointsAreCutWithOneMessage) {
    Texts addresses;
    for (int i = 1; i <= 101; ++i) addresses.push_back("http://e" + std::to_string(i) + ".test/");
    WriteEndpoints(addresses);
    EXPECT_EQ(Window().endpointBox()->count(), 101);
    ASSERT_EQ(dialogs.Count(), 1u);
    EXPECT_EQ(dialogs.Last().text, "接口数量已经超过100个，程序只会加载前100个接口地址！");
    EXPECT_EQ(dialogs.Last().caption, "初始化");
}

TEST_F(ParseWindowTest, ChoosingAnEndpointIsStored) {
    // Emits what the box sends when the user picks its first entry.
    emit Window().endpointChosen(0);
    EXPECT_EQ(App().preferences().CurrentEndpoint(), App().preferences().DefaultEndpoint());
    // The ini stores the position in the box, so the default is written as 0 although its item
    // data is -1.
    EXPECT_EQ(App().settings().ReadIni("解析", "当前接口", ""), "0");
}

// Goes through the settings window in one visit, then checks that the main window's box, the
// preferences and the ini took over the results.
TEST_F(ParseWindowTest, ApiSettingsWindowAddsModifiesAndRefuses) {
    // Starts the program before the work is queued, so that no event handled during start-up can
    // fire the timer while there is no modal window.
    Window();
    // Set by the queued work and checked after the click. Without it the test could pass although
    // the checks inside never ran.
    bool seen = false;
    OnNextModal([&](QWidget& window) {
        seen = true;
        EXPECT_EQ(Text(window.windowTitle()), "API设置");
        EXPECT_EQ(window.size(), QSize(545, 365));
        auto* list = Find<QTreeWidget>(window, "接口列表框");
        auto* address = Find<QLineEdit>(window, "编辑框1");
        ASSERT_NE(list, nullptr);
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(Text(list->headerItem()->text(0)), "ID");
        EXPECT_EQ(Text(list->headerItem()->text(1)), "API");
        // This list numbers the default as 1, so the service is 2 here but 1 in the main window's
        // box.
        EXPECT_EQ(Rows(*list), (std::vector<Texts>{{"1", "默认接口"}, {"2", service.Endpoint()}}));

        address->setText(QString::fromStdString(service.Endpoint()));
        Find<QPushButton>(window, "接口添加按钮")->click();
        EXPECT_EQ(dialogs.Last().text, "存在相同的接口地址，添加失败");

        address->setText(QStringLiteral("http://second.test/api.php"));
        Find<QPushButton>(window, "接口添加按钮")->click();
        EXPECT_EQ(list->topLevelItemCount(), 3);

        // The default row refuses deletion but accepts a change of address, which the next step
        // makes while the same row is still current.
        list->setCurrentItem(list->topLevelItem(0));
        Find<QPushButton>(window, "接口删除按钮")->click();
        EXPECT_EQ(dialogs.Last().text, "默认接口不可删除");

        address->setText(QStringLiteral("http://mine.test/api.php"));
        Find<QPushButton>(window, "接口修改按钮")->click();
        EXPECT_EQ(Text(list->topLevelItem(0)->text(1)), "http://mine.test/api.php");

        // The answer is queued before the click, because the input dialog is asked for during it.
        dialogs.QueueInput("SESSDATA=1");
        Find<QPushButton>(window, "设置COOKIE按钮")->click();
        EXPECT_EQ(dialogs.Last().caption, "自定义Cookie");
    });
    Window().customApiButton()->click();
    ASSERT_TRUE(seen);

    // The default keeps its label here although its address has changed; the new address shows
    // only in the preferences. The added endpoint gets the next number, 2.
    EXPECT_EQ(BoxEntries(*Window().endpointBox()),
              (Texts{"默认接口=-1", service.Endpoint() + "=1", "http://second.test/api.php=2"}));
    EXPECT_EQ(Window().endpointBox()->currentIndex(), 1);
    EXPECT_EQ(App().preferences().DefaultEndpoint(), "http://mine.test/api.php");
    EXPECT_EQ(App().preferences().CookieSetting(), "SESSDATA=1");
    EXPECT_EQ(App().settings().ReadIni("解析", "Cookie", ""), "SESSDATA=1");
}

// Picking a row copies its second column into the edit box and does nothing else: no dialog, no
// new row and no change to the list file.
TEST_F(ParseWindowTest, EnterAndDoubleClickOnARowOnlyPickItsAddress) {
    Window();
    const std::string before = test::ReadFile(listPath);
    const std::size_t boxesBefore = dialogs.Count();
    OnNextModal([&](QWidget& window) {
        auto* list = Find<QTreeWidget>(window, "接口列表框");
        auto* address = Find<QLineEdit>(window, "编辑框1");
        ASSERT_EQ(list->topLevelItemCount(), 2);
        // Covers both kinds of row. The default row yields its label, the other one its address.
        for (int row : {0, 1}) {
            // Emptied before each key, or the text from the previous pick would satisfy the check.
            address->clear();
            list->setFocus();
            list->setCurrentItem(list->topLevelItem(row));
            QTest::keyClick(list, Qt::Key_Return);
            EXPECT_EQ(address->text(), list->topLevelItem(row)->text(1));
            address->clear();
            // Qt reports the keypad's Enter as a key of its own, apart from Return, so both are
            // tried.
            QTest::keyClick(list, Qt::Key_Enter);
            EXPECT_EQ(address->text(), list->topLevelItem(row)->text(1));
        }
        address->clear();
        // visualItemRect() gives viewport coordinates, so the clicks must go to the viewport and
        // not to the list itself.
        const QRect cell = list->visualItemRect(list->topLevelItem(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_EQ(Text(address->text()), service.Endpoint());
        EXPECT_EQ(list->topLevelItemCount(), 2);
    });
    Window().customApiButton()->click();
    EXPECT_EQ(dialogs.Count(), boxesBefore);
    EXPECT_EQ(test::ReadFile(listPath), before);
}

// Makes the write of the list fail and checks that the window's rows, the main box and the file
// all keep their old content.
TEST_F(ParseWindowTest, FailedWriteInTheSettingsWindowChangesNothing) {
    Texts addresses;
    // Each address has 208 characters, 210 bytes with its line end, which is 280 in Base64. Twenty
    // of them and 19 separators make 5638 bytes, more than the 4096 set below, so writing the list
    // out again must fail.
    for (int i = 0; i < 20; ++i) addresses.push_back("http://" + std::string(200, 'a' + i) + "/");
    WriteEndpoints(addresses);
    const Texts entries = BoxEntries(*Window().endpointBox());
    const std::string before = test::ReadFile(listPath);

    OnNextModal([&](QWidget& window) {
        auto* list = Find<QTreeWidget>(window, "接口列表框");
        const auto rows = Rows(*list);
        Find<QLineEdit>(window, "编辑框1")->setText(QStringLiteral("http://new.test/"));
        // Created just before the click and gone at the end of this lambda, so other writes of the
        // program are not held to the limit.
        test::FileSizeLimit limit(4096);
        Find<QPushButton>(window, "接口添加按钮")->click();
        EXPECT_EQ(dialogs.Last().text, "写入文件失败");
        EXPECT_EQ(dialogs.Last().icon, DialogIcon::Error);
        EXPECT_EQ(Rows(*list), rows);
    });
    Window().customApiButton()->click();
    EXPECT_EQ(BoxEntries(*Window().endpointBox()), entries);
    EXPECT_EQ(test::ReadFile(listPath), before);
}

}  // namespace
}  // namespace ferrodot
