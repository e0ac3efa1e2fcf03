#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/background_threads.h"
#include "app/clock.h"
#include "app/file_digest.h"
#include "app/logger.h"
#include "app/preferences.h"
#include "app/program_folders.h"
#include "app/run_slot.h"
#include "app/services.h"
#include "app/settings_store.h"
#include "download/download_archive.h"
#include "net/http_client.h"
#include "site/qr_login.h"
#include "update/ffmpeg_install.h"

namespace ferrodot {

class AccountStatus;
class AutoTaskController;
class Dialogs;
class DownloadController;
class LogBoxSink;
class MainOptionsController;
class MainWindow;
class ParseController;
class ParseService;
class PlaybackController;
class SingleInstanceGuard;
class UpdateController;
class UserValueStore;
namespace parsing {
class ServiceHost;
}

// Where this start looks for its files and programs, and what it was asked to do.
struct StartupOptions {
    ProgramFolders folders;               // settings, lists, logs, the default save folder
    std::vector<std::string> searchPath;  // searched for wget and ffmpeg after the program folder
    std::vector<std::string> arguments;   // the program's arguments, without its own path
    QString instanceFolder;               // the single-instance lock and socket
    // Where ffmpeg is downloaded from when it is found nowhere, and the digest it must have.
    ComponentSource ffmpegComponent;
    // Whether start-up asks the built-in endpoint for news (FromProcess turns it on).
    bool checkForUpdates = false;
    // Runs the parsing service inside the program and makes its address the built-in endpoint
    // (FromProcess turns it on when the build names no default endpoint).
    bool builtInService = false;
    // Whether downloads and joins end with the program however it ends (the child guard runs);
    // FromProcess asks the guard. Without it start-up logs a warning and goes on.
    bool childrenGuarded = true;
    // The MD5 of a whole file; start-up takes ffmpeg's on a thread of its own.
    std::function<std::optional<std::string>(const std::string&)> fileDigest = FileMd5Hex;

    // The folders for the running executable, PATH, the process's arguments; the instance guard
    // lives in the settings folder, so every start that shares the files shares the guard.
    static StartupOptions FromProcess(const QStringList& arguments);
};

// Steps that other parts of the program plug in at their place in the start-up sequence and the
// shutdown. An empty hook is skipped (except where noted).
struct StartupHooks {
    // When ffmpeg is found nowhere: offers it and installs it into the program folder. Anything
    // but Installed ends the program (Declined with 0, Failed with 1).
    std::function<FfmpegInstall()> installFfmpeg;
    std::function<void()> loadEndpointList;  // fills 组合框1 before the settings select in it
    std::function<void()> loadAutoTaskList;
    std::function<void()> resetTaskCounters;     // and the tasks kept from the last run come back
    std::function<void()> runUpdateCheck;        // starts its own thread and returns
    std::function<void()> startAutoTaskRun;      // "--autoTask" / "-a"
    std::function<void()> stopRunningDownloads;  // last step of the shutdown
};

// The program: creates the shared objects and the windows, runs the start-up sequence and the
// shutdown. New parts of the program are created here and hook into the sequence.
class Application : public QObject {
    Q_OBJECT

  public:
    Application(StartupOptions options, Dialogs& dialogs, UserValueStore& userValues,
                const Clock& clock);
    // Closes the dialogs and stops every background thread, serving events while it waits,
    // before any part those threads use goes.
    ~Application() override;

    // The start-up sequence. nullopt: the program runs on (show the window, run the event
    // loop); otherwise it ends at once with the exit code given.
    [[nodiscard]] std::optional<int> Start();
    // Saves what is saved on the way out and closes the log. Runs once, after a full start.
    void Shutdown();
    // Ends the program from any thread, cleanly: the shutdown runs on the UI thread, then the
    // event loop ends.
    void EndProgram();

    MainWindow& window() { return *window_; }
    Logger& logger() { return logger_; }
    SettingsStore& settings() { return settings_; }
    Preferences& preferences() { return preferences_; }
    // The services above and the threads, as the parts of the program take them.
    const Services& services() const { return services_; }
    StartupHooks& hooks() { return hooks_; }
    // The parsing service at the endpoint chosen in the API box; any thread may ask it.
    ParseService& service() { return *service_; }
    // Link parsing, the video list's rows, the announcement box and the endpoints.
    ParseController& parseController() { return *parseController_; }
    // The task table, the queue clock, the download buttons and 任务列表框.
    DownloadController& downloads() { return *downloads_; }
    // The menu item "播放".
    PlaybackController& playback() { return *playback_; }
    // The auto-task panel: the subscribed seasons and the auto-task run.
    AutoTaskController& autoTasks() { return *autoTasks_; }
    const StartupOptions& startupOptions() const { return startup_; }

    const std::string& logFilePath() const { return logFilePath_; }
    const std::string& wgetPath() const { return wgetPath_; }
    const std::string& ffmpegPath() const { return ffmpegPath_; }
    // The digest of the ffmpeg found at start-up; waits until it has been taken.
    std::string ffmpegDigest() const;
    const std::string& versionText() const { return versionText_; }
    const std::string& osName() const { return osName_; }
    const std::string& userAgent() const { return userAgent_; }
    // The built-in default endpoint of this run: the build setting, or the address of the
    // service inside the program.
    const std::string& builtInEndpoint() const { return builtInEndpoint_; }
    bool skinApplied() const { return skinApplied_; }

  private:
    // Where downloaded components live; "" in the installed layout, which has none.
    std::string ComponentFolder() const;
    void RunCommandLine();

    StartupOptions startup_;
    Dialogs& dialogs_;
    UserValueStore& userValues_;
    const Clock& clock_;
    Logger logger_;
    SettingsStore settings_;
    Preferences preferences_;
    StartupHooks hooks_;
    DownloadArchive archive_;  // beside the settings
    // Every background thread of the program; goes after every part its threads use.
    BackgroundThreads threads_;
    Services services_;  // made once, handed to every part that takes them
    RunSlot autoTaskRun_{threads_};

    DefaultHttpClient http_;
    site::SiteEndpoints siteEndpoints_;
    site::QrLoginClient qrLogin_;
    // Requested when the program closes: every request in flight ends at once.
    std::stop_source closing_;
    // Goes after everything that may still send requests to it.
    std::unique_ptr<parsing::ServiceHost> builtInService_;
    std::string builtInEndpoint_;
    std::unique_ptr<ParseService> service_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<LogBoxSink> logSink_;
    std::unique_ptr<MainOptionsController> optionsController_;
    std::unique_ptr<SingleInstanceGuard> instanceGuard_;
    std::unique_ptr<ParseController> parseController_;  // goes before the window it drives
    std::unique_ptr<DownloadController> downloads_;     // goes before the video list it reads
    std::unique_ptr<PlaybackController> playback_;
    std::unique_ptr<UpdateController> updates_;
    std::unique_ptr<AutoTaskController> autoTasks_;  // goes first: it stops its run
    std::unique_ptr<AccountStatus> account_;         // 登录状态标签

    std::string logFilePath_;
    std::string wgetPath_;
    std::string ffmpegPath_;
    std::shared_future<std::string> ffmpegDigest_;
    std::string versionText_;
    std::string osName_;
    std::string userAgent_;
    bool skinApplied_ = false;
    bool started_ = false;
    bool shutDown_ = false;
};

// The program entry: the application object, the start-up sequence, the event loop.
int RunApplication(int argc, char** argv);

}  // namespace ferrodot
