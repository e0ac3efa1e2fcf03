// Renders the main window (both widths, and with running downloads), the settings window, a parsed
// link, the API settings window, the task list with its context menu and with a failed task's
// reason, and the QR log-in dialog into PNG files, on whatever platform Qt runs on
// (scripts/screenshot.sh uses the offscreen one). Each window comes from a real start in a fresh
// temporary program folder; the parsed link is answered by a small parsing service on 127.0.0.1.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QToolTip>
#include <QTreeWidget>

#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "app/clock.h"
#include "autotask/auto_task.h"
#include "download/task_queue_file.h"
#include "download/task_state.h"
#include "net/base64.h"
#include "net/http_client.h"
#include "net/text_encoding.h"
#include "os/process.h"
#include "service_client/api_settings_editor.h"
#include "service_client/parse_service.h"
#include "site/qr_login.h"
#include "startup/application.h"
#include "ui/api_settings_window.h"
#include "ui/main_window.h"
#include "ui/qr_login_dialog.h"
#include "ui/qt_dialogs.h"
#include "ui/settings_window.h"
#include "ui/task_list_adapter.h"

namespace {

// Holds the auto-task value in memory, so a picture neither depends on the user's stored value nor
// changes it. The starting value also picks the window's width: 1 gives the wide one, 0 the narrow
// one.
class FixedUserValues final : public ferrodot::UserValueStore {
  public:
    explicit FixedUserValues(std::uint32_t value) : value_(value) {}
    std::uint32_t ReadAutoTask() const override { return value_; }
    void WriteAutoTask(std::uint32_t value) override { value_ = value; }

  private:
    std::uint32_t value_;
};

bool Save(QWidget& widget, const QString& path) {
    // Lets pending show and layout events run first; otherwise the picture could catch the widget
    // before its layout has settled.
    QApplication::processEvents();
    // The image format follows from the suffix of path, and save returns false when the file
    // cannot be written.
    const bool saved = widget.grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

// The window with a popup (a menu, a tooltip) drawn where it stands over it.
bool SaveWithPopup(QWidget& window, QWidget& popup, const QString& path) {
    QApplication::processEvents();
    // grab() draws the window and its child widgets only. A popup is a top-level window of its
    // own, so it is grabbed separately and painted in.
    QPixmap picture = window.grab();
    {
        // The inner block ends the painter before the picture is saved.
        QPainter painter(&picture);
        // Carries the popup's corner through screen coordinates into the window's own. A popup at
        // (130, 90) on the screen, over a window whose contents start at (100, 50), is drawn at
        // (30, 40); what reaches beyond the window's edge is cut off.
        painter.drawPixmap(window.mapFromGlobal(popup.mapToGlobal(QPoint(0, 0))), popup.grab());
    }
    const bool saved = picture.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
    return saved;
}

// The tooltip on screen now, or null.
QWidget* ShownToolTip() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // QTipLabel is Qt's internal tooltip class, with no public type to cast to, so it is
        // matched by name. The visibility test skips one that has already been hidden.
        if (widget->inherits("QTipLabel") && widget->isVisible()) return widget;
    }
    return nullptr;
}

void WriteBytes(const QString& path, const std::string& bytes) {
    // Binary mode keeps the \r\n of the settings files as it is on every platform. Callers pass
    // text that is already in the file's encoding.
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

// A three-part video with an announcement, as a parsing service would list it.
constexpr const char* kListing = R"({"code":200,"api_msg":"公告：本接口仅供测试",
    "data":{"title":"示例视频","videos":3,"bangumi":false,"total":3,"part":1,"list":[
    {"name":"第一部分 开场","cid":100001,"avid":"170001","bvid":"BV1xx411c7mD"},
    {"name":"第二部分 正文","cid":100002,"avid":"170001","bvid":"BV1xx411c7mD"},
    {"name":"第三部分 结尾","cid":100003,"avid":"170001","bvid":"BV1xx411c7mD"}]}})";

// Rows of the task list as a running download shows them: bars, speeds and times left.
bool ShootDownloads(ferrodot::MainWindow& window, const QDir& output) {
    using ferrodot::TaskPhase;
    using ferrodot::TaskState;
    // Writes straight into the window's list, with no tasks or downloads behind the rows.
    ferrodot::TaskListAdapter rows(window.taskList());
    // The first argument is the number SetTaskState uses to find the row again. Rows 2 and 3 start
    // as queued and are turned into running downloads below, while 1 stays finished and 4 stays
    // waiting.
    rows.AppendTaskRow(1, "示例番剧 第1话", TaskState::Finished(38));
    rows.AppendTaskRow(2, "示例番剧 第2话", TaskState::Of(TaskPhase::Queued));
    rows.AppendTaskRow(3, "示例番剧 第3话", TaskState::Of(TaskPhase::Queued));
    rows.AppendTaskRow(4, "示例番剧 第4话", TaskState::Of(TaskPhase::Queued));
    TaskState streams = TaskState::StreamProgress(63, 71);
    // The speed is in bytes per second, so 3.3 * 1024 * 1024 stands for 3.3 MiB/s, about 3.46
    // million bytes.
    streams.bytesPerSecond = 3.3 * 1024 * 1024;
    streams.secondsLeft = 9;
    rows.SetTaskState(2, streams);
    TaskState mirror = TaskState::MirrorProgress(28);
    mirror.bytesPerSecond = 1.2 * 1024 * 1024;
    mirror.secondsLeft = 19;
    rows.SetTaskState(3, mirror);
    return Save(window, output.filePath(QStringLiteral("main-window-downloading.png")));
}

// A link parsed through a local service into the video list, then the API settings window.
bool ShootParsedLink(const QDir& output, ferrodot::QtDialogs& dialogs,
                     const ferrodot::Clock& clock) {
    httplib::Server service;
    service.Post("/api.php", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kListing, "application/json");
    });
    // Binding before the thread starts makes the port known at once, so the endpoint can be
    // written into the files below without waiting for the server.
    const int port = service.bind_to_any_port("127.0.0.1");
    // The thread uses service by reference, so it must be joined before service goes out of scope.
    std::thread serving([&service] { service.listen_after_bind(); });
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(port) + "/api.php";

    QTemporaryDir folder;
    // The list is stored as Base64 over the whole text, line break included. Together with 当前接口=1
    // below it sends the parse to the local service.
    WriteBytes(folder.filePath(QStringLiteral("apiList.txt")),
               ferrodot::Base64Encode(endpoint + "\r\n"));
    // The section and key names are Chinese and stand in this source as UTF-8, so the text is
    // converted to the local encoding first.
    WriteBytes(folder.filePath(QStringLiteral("ferrodot.ini")),
               ferrodot::Utf8ToLocal("[解析]\r\n当前接口=1\r\n"));
    // Two subscribed seasons in the auto-task panel.
    WriteBytes(folder.filePath(QStringLiteral("ferrodotList.txt")),
               ferrodot::AutoTaskLine({"示例番剧 第一季", "28220", 1}) + "\r\n" +
                   ferrodot::AutoTaskLine({"示例番剧 第二季", "28221", 0}));
    // The files above have to be in place before the application starts with this folder.
    ferrodot::StartupOptions options;
    options.folders = ferrodot::PortableFolders(folder.path().toStdString());
    options.searchPath = ferrodot::SearchPathFolders();
    options.instanceFolder = folder.path();
    FixedUserValues userValues(1);
    bool ok = false;
    {
        // The surrounding block ends the application before the service it talks to is stopped.
        ferrodot::Application application(options, dialogs, userValues, clock);
        dialogs.SetParentWindow(&application.window());
        // A result from Start means that start-up ended early. ok then stays false, and control
        // still reaches the stop and join below.
        if (!application.Start()) {
            ferrodot::MainWindow& window = application.window();
            window.show();
            window.linkEdit()->setText(
                QStringLiteral("https://www.bilibili.com/video/BV1xx411c7mD"));
            window.parseButton()->click();
            QElapsedTimer timer;
            timer.start();
            // The answer reaches the list through the event loop, so the loop has to keep turning
            // while this waits. Each pass handles events for up to 20 ms, and the wait ends after
            // 10 seconds at the latest.
            while (window.videoList()->topLevelItemCount() == 0 && timer.elapsed() < 10000)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            ok = Save(window, output.filePath(QStringLiteral("main-window-parsed.png")));

            // Works on the same apiList.txt that was written above. It is declared before
            // apiWindow, which uses it, and so outlives it.
            ferrodot::ApiSettingsEditor editor(ferrodot::ApiSettingsParts{
                application.services(), options.folders.config + "/apiList.txt",
                application.service().Identity().builtInEndpoint});
            ferrodot::ApiSettingsWindow apiWindow(editor, &window);
            apiWindow.show();
            // Save stands to the left of && so that it runs even if an earlier picture failed; the
            // other way round, one failure would skip the pictures after it.
            ok = Save(apiWindow, output.filePath(QStringLiteral("api-settings-window.png"))) && ok;
            window.close();
        }
    }
    // stop() makes listen_after_bind return, which lets join() finish. Joining first would wait
    // forever, and destroying a thread that was not joined would terminate the program.
    service.stop();
    serving.join();
    return ok;
}

// A queue kept from an earlier run: two failed rows and two waiting ones. The task list with the
// context menu open on a failed row, then the same row's reason in its tooltip.
bool ShootTaskList(const QDir& output, ferrodot::QtDialogs& dialogs, const ferrodot::Clock& clock) {
    using ferrodot::FailedStep;
    using ferrodot::FailureKind;
    using ferrodot::KeptTask;
    using ferrodot::TaskState;
    QTemporaryDir folder;
    const std::string save = folder.filePath(QStringLiteral("save")).toStdString();
    QDir().mkpath(QString::fromStdString(save));
    // With 同时任务数 at 0 the two queued rows are meant to stay waiting while the pictures are taken.
    WriteBytes(folder.filePath(QStringLiteral("ferrodot.ini")),
               ferrodot::Utf8ToLocal("[下载]\r\n目录=" + save + "\r\n同时任务数=0\r\n"));
    // Builds a kept task from its episode number: row(2, ...) gets the files 2.video.m4s and
    // 2.audio.m4s, the episode title 第2话 and the cid 200002. The addresses lead to the local
    // machine, so a task that did start would reach no outside server.
    auto row = [&](int episode, TaskState state) {
        const std::string n = std::to_string(episode);
        return KeptTask{{.videoUrl = "http://127.0.0.1:9/" + n + ".video.m4s",
                         .audioUrl = "http://127.0.0.1:9/" + n + ".audio.m4s",
                         .episodeTitle = "第" + n + "话",
                         .title = "示例番剧",
                         .cid = "20000" + n},
                        std::move(state)};
    };
    // The order matters: the menu and the tooltip are shown for the first row, so the failure that
    // carries a system message comes first. The second has a status, 403, in place of a message.
    const std::vector<KeptTask> kept = {
        row(1, TaskState::Failed(FailedStep::VideoStream, FailureKind::DiskFull,
                                 "No space left on device")),
        row(2, TaskState::Failed(FailedStep::AudioStream, FailureKind::HttpStatus, "", 403)),
        row(3, TaskState::Of(ferrodot::TaskPhase::Queued)),
        row(4, TaskState::Of(ferrodot::TaskPhase::Queued)),
    };
    // The queue has to be on disk before the application starts, since that is where the rows come
    // from.
    if (!ferrodot::SaveQueueFile(folder.filePath(QStringLiteral("taskQueue.json")).toStdString(),
                                 kept)) {
        std::fprintf(stderr, "could not write the queue file\n");
        return false;
    }
    ferrodot::StartupOptions options;
    options.folders = ferrodot::PortableFolders(folder.path().toStdString());
    options.searchPath = ferrodot::SearchPathFolders();
    options.instanceFolder = folder.path();
    FixedUserValues userValues(0);  // the narrow window: the task list is what is shown
    ferrodot::Application application(options, dialogs, userValues, clock);
    dialogs.SetParentWindow(&application.window());
    // No server thread runs in this function, so it can return at once; in ShootParsedLink that
    // would skip the join.
    if (application.Start()) return false;
    ferrodot::MainWindow& window = application.window();
    window.show();
    QTreeWidget& tasks = *window.taskList();
    QElapsedTimer timer;
    timer.start();
    // The rows appear while events are handled. If fewer than four are there after 10 seconds, the
    // shot goes on as long as there is a first row.
    while (tasks.topLevelItemCount() < 4 && timer.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (tasks.topLevelItemCount() == 0) return false;
    QTreeWidgetItem* failed = tasks.topLevelItem(0);
    tasks.setCurrentItem(failed);
    const QRect cell = tasks.visualItemRect(failed);
    bool ok = false;

    // Emits the signal directly instead of sending a right click. The point is in viewport
    // coordinates, a third of the way across the rectangle: with left 0 and width 600, x is 200.
    emit tasks.customContextMenuRequested(
        QPoint(cell.left() + cell.width() / 3, cell.center().y()));
    QApplication::processEvents();
    // The menu is found by its object name among the list's children, so the name here must match
    // the one it is given. It also has to be opened without blocking: the emit above is a plain
    // call, and a menu run with exec() would hold it until closed.
    if (auto* menu = tasks.findChild<QMenu*>(QStringLiteral("任务列表右键菜单"));
        menu && menu->isVisible()) {
        ok = SaveWithPopup(window, *menu, output.filePath(QStringLiteral("task-list-menu.png")));
        menu->close();
    }

    // Column 2 carries the failure's reason as its tooltip. The rectangle is relative to the
    // viewport, so the point is mapped through viewport() and not through the list, whose own
    // origin lies above the header.
    const QRect status = tasks.visualRect(tasks.model()->index(0, 2));
    // Shows the tooltip at once, without a mouse resting on the row. An empty text would show
    // none, and the shot would then count as failed.
    QToolTip::showText(tasks.viewport()->mapToGlobal(QPoint(status.left(), status.center().y())),
                       failed->toolTip(2), tasks.viewport());
    QApplication::processEvents();
    if (QWidget* tip = ShownToolTip()) {
        ok = SaveWithPopup(window, *tip, output.filePath(QStringLiteral("task-failed.png"))) && ok;
    } else {
        ok = false;
    }
    QToolTip::hideText();
    window.close();
    return ok;
}

// The QR log-in dialog as it opens, its code from a stand-in passport on 127.0.0.1 with an
// address as long as the site's.
bool ShootQrLogin(const QDir& output) {
    httplib::Server passport;
    passport.Get("/x/passport-login/web/qrcode/generate",
                 [](const httplib::Request&, httplib::Response& response) {
                     // The adjacent raw strings join into one line of JSON. The key appears twice
                     // with the same value, inside the url and as a field of its own.
                     response.set_content(
                         R"({"code":0,"message":"0","data":{"url":"https://account.bilibili.com/)"
                         R"(h5/account-h5/auth/scan-web?navhide=1&callback=close&qrcode_key=)"
                         R"(8f2e1a7c3b9d4e6f0a5b2c8d1e7f3a9b&from=","qrcode_key":")"
                         R"(8f2e1a7c3b9d4e6f0a5b2c8d1e7f3a9b"}})",
                         "application/json");
                 });
    passport.Get("/x/passport-login/web/qrcode/poll", [](const httplib::Request&,
                                                         httplib::Response& response) {
        // Every poll is answered with "not scanned" (未扫码), so the dialog stays in its opening
        // state and no log-in completes during the shot.
        response.set_content(R"({"code":0,"message":"0","data":{"code":86101,"message":"未扫码"}})",
                             "application/json");
    });
    const int port = passport.bind_to_any_port("127.0.0.1");
    std::thread serving([&passport] { passport.listen_after_bind(); });
    ferrodot::DefaultHttpClient http;
    ferrodot::site::SiteEndpoints endpoints;
    // Only the passport address is redirected; the other endpoints keep their defaults.
    endpoints.passport = "http://127.0.0.1:" + std::to_string(port);
    bool ok = false;
    {
        // Declared before dialog, which uses it. Both are gone at the end of the block, before the
        // server stops.
        const ferrodot::site::QrLoginClient client(http, endpoints);
        ferrodot::QrLoginDialog dialog(client, nullptr);
        dialog.show();
        QElapsedTimer timer;
        timer.start();
        // The address stays empty until the generate request has been answered, and events must be
        // handled for that answer to arrive.
        while (dialog.shownAddress().isEmpty() && timer.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // If the address is still empty after 10 seconds, && skips Save: no picture is written and
        // the shot counts as failed.
        ok = !dialog.shownAddress().isEmpty() &&
             Save(dialog, output.filePath(QStringLiteral("qr-login.png")));
    }
    passport.stop();
    serving.join();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qtApplication(argc, argv);
    // QApplication has already taken Qt's own options out of argc and argv, so a call with
    // "-platform offscreen out" still arrives here with argc at 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // The folder has to exist already: QDir does not create it, and saving into a missing one
    // fails.
    const QDir output(QString::fromLocal8Bit(argv[1]));
    ferrodot::SystemClock clock;
    ferrodot::QtDialogs dialogs;
    bool ok = true;

    struct Shot {
        // The auto-task value for FixedUserValues, which decides the width of the window.
        std::uint32_t advanced;
        const char* file;
    };
    // Each pass starts anew in its own folder. Locals are destroyed in reverse order, so the
    // application goes before the values and the folder it works with.
    for (const Shot shot : {Shot{1, "main-window.png"}, Shot{0, "main-window-narrow.png"}}) {
        QTemporaryDir folder;
        ferrodot::StartupOptions options;
        options.folders = ferrodot::PortableFolders(folder.path().toStdString());
        options.searchPath = ferrodot::SearchPathFolders();
        options.instanceFolder = folder.path();
        FixedUserValues userValues(shot.advanced);
        ferrodot::Application application(options, dialogs, userValues, clock);
        // dialogs serves all the passes, so its parent has to be set again for each new window.
        dialogs.SetParentWindow(&application.window());
        // The later shots need the same kind of start, so the program gives up here instead of
        // trying them.
        if (application.Start()) {
            std::fprintf(stderr, "start-up ended early (is ffmpeg installed?)\n");
            return 1;
        }
        application.window().show();
        ok = Save(application.window(), output.filePath(QString::fromUtf8(shot.file))) && ok;
        // Comes after the plain picture, because the rows it adds stay in the list.
        if (shot.advanced == 1) ok = ShootDownloads(application.window(), output) && ok;

        if (shot.advanced == 0) {
            // Set up as for a media library, so the picture shows those options in use.
            ferrodot::SettingsStore& settings = application.settings();
            // Set before the settings window is built, so that its controls can start from these
            // values.
            settings.Set(ferrodot::setting::kVideoCodec, "HEVC");
            settings.Set(ferrodot::setting::kSaveDanmaku, true);
            settings.Set(ferrodot::setting::kLibraryLayout, true);
            ferrodot::SettingsWindow settingsWindow(application.preferences(), dialogs,
                                                    &application.window());
            settingsWindow.show();
            ok = Save(settingsWindow, output.filePath(QStringLiteral("settings-window.png"))) && ok;
        }
        application.window().close();
    }
    ok = ShootParsedLink(output, dialogs, clock) && ok;
    ok = ShootTaskList(output, dialogs, clock) && ok;
    ok = ShootQrLogin(output) && ok;
    // The exit code is 0 only if each picture was saved; 1 means a failed shot, and 2 above a
    // wrong call.
    return ok ? 0 : 1;
}
