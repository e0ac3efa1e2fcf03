#include "startup/application.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

#include "app/client_identity.h"
#include "app/dialogs.h"
#include "app/file_digest.h"
#include "app/help_text.h"
#include "app/start_log_file.h"
#include "build_settings.h"
#include "download/queue_timer.h"
#include "os/atomic_file.h"
#include "os/child_guard.h"
#include "os/child_reaper.h"
#include "os/memory_return.h"
#include "os/paths.h"
#include "os/process.h"
#include "parsing_service/service_host.h"
#include "service_client/parse_service.h"
#include "skin/skin_loader.h"
#include "startup/single_instance.h"
#include "startup/termination_signals.h"
#include "ui/account_status.h"
#include "ui/auto_task_controller.h"
#include "ui/cjk_font.h"
#include "ui/close_question.h"
#include "ui/config.h"
#include "ui/download_controller.h"
#include "ui/log_box_sink.h"
#include "ui/main_options_controller.h"
#include "ui/main_window.h"
#include "ui/os_name.h"
#include "ui/parse_controller.h"
#include "ui/playback_controller.h"
#include "ui/qt_dialogs.h"
#include "ui/qt_translations.h"
#include "ui/qt_user_value_store.h"
#include "ui/update_controller.h"
#include "ui/version_caption.h"
#include "update/component_updater.h"
#include "update/ffmpeg_digest.h"
#include "update/ffmpeg_lookup.h"

namespace ferrodot {

namespace {

// The task table, kept beside the settings from one run to the next.
constexpr const char* kQueueFileName = "taskQueue.json";

// Started to run the auto tasks or to end by itself ("-a", "-e"): nobody may be there to answer.
bool Unattended(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--autoTask" || argument == "-a" || argument == "--autoExit" ||
            argument == "-e")
            return true;
    }
    return false;
}

ConfigContext MakeConfigContext(Application& app) {
    return ConfigContext{app.window(), app.services()};
}

// The parsing service inside the program, started; nullptr when it cannot listen.
// The service's remarks (a quality below the one asked for, which the downloader that fetches
// an auto task's streams never sees) go to the program's log.
std::unique_ptr<parsing::ServiceHost> StartBuiltInService(const site::SiteEndpoints& endpoints,
                                                          std::stop_token closing,
                                                          BackgroundThreads& threads,
                                                          Logger& logger) {
    auto host = std::make_unique<parsing::ServiceHost>(
        endpoints, kClientVersionText, std::move(closing), threads,
        [&logger](const parsing::RequestRecord& record) {
            if (!record.note.empty()) logger.WriteLog(record.note, LogLevel::Warn);
        });
    if (!host->Start(parsing::InProgramServerOptions())) return nullptr;
    return host;
}

ServiceIdentity IdentityWithEndpoint(std::string builtInEndpoint) {
    ServiceIdentity identity = BuildServiceIdentity(kClientVersionText, /*userAgent=*/"");
    identity.builtInEndpoint = std::move(builtInEndpoint);
    return identity;
}

}  // namespace

StartupOptions StartupOptions::FromProcess(const QStringList& arguments) {
    StartupOptions options;
    options.folders =
        ResolveFolders(ReadFolderInputs(QCoreApplication::applicationDirPath().toStdString()));
    options.searchPath = SearchPathFolders();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        options.arguments.push_back(arguments[i].toStdString());
    options.instanceFolder = QString::fromStdString(options.folders.config);
    // An installed copy takes its tools from the package manager, never from a download.
    if (!options.folders.installed)
        options.ffmpegComponent = {build::kFfmpegUrl, build::kFfmpegMd5};
    options.checkForUpdates = true;
    options.builtInService = std::string_view(build::kDefaultEndpoint).empty();
    options.childrenGuarded = ChildGuardGroup() != 0;
    return options;
}

Application::Application(StartupOptions options, Dialogs& dialogs, UserValueStore& userValues,
                         const Clock& clock)
    : startup_(std::move(options)),
      dialogs_(dialogs),
      userValues_(userValues),
      clock_(clock),
      logger_(clock),
      settings_({}, &logger_),
      preferences_(settings_, userValues_),
      archive_(startup_.folders.config + "/" + kArchiveFileName,
               startup_.folders.config + "/" + kListArchiveFileName, &logger_),
      threads_([] { QCoreApplication::processEvents(); },
               [this](const std::vector<std::string>& names) {
                   // The log file is closed by then; the terminal still hears of it.
                   const std::string text = HeldThreadsText(names);
                   logger_.WriteLog(text, LogLevel::Warn);
                   std::fprintf(stderr, "%s\n", text.c_str());
               }),
      services_{logger_, dialogs_, preferences_, threads_, clock_},
      siteEndpoints_(site::SiteEndpointsFromEnvironment()),
      qrLogin_(http_, siteEndpoints_),
      builtInService_(
          startup_.builtInService
              ? StartBuiltInService(siteEndpoints_, closing_.get_token(), threads_, logger_)
              : nullptr),
      builtInEndpoint_(builtInService_ ? builtInService_->Endpoint() : build::kDefaultEndpoint),
      service_(std::make_unique<ParseService>(http_, preferences_,
                                              IdentityWithEndpoint(builtInEndpoint_))),
      window_(std::make_unique<MainWindow>()) {
    settings_.SetRunTimeDefault(setting::kSaveFolder, startup_.folders.videos);
    settings_.SetRunTimeDefault(setting::kDefaultEndpoint, builtInEndpoint_);
    service_->SetStopToken(closing_.get_token());
    threads_.Start(this, [](std::stop_token stop) { ReapDroppedChildren(stop); });
    logSink_ = std::make_unique<LogBoxSink>(window_->logEdit());
    logger_.SetSink(logSink_.get());
    optionsController_ = std::make_unique<MainOptionsController>(*window_, services_);
    instanceGuard_ =
        std::make_unique<SingleInstanceGuard>(startup_.instanceFolder, QStringLiteral("Ferrodot"));
    connect(instanceGuard_.get(), &SingleInstanceGuard::activationRequested, window_.get(),
            &MainWindow::BringToFront);
    parseController_ = std::make_unique<ParseController>(ParseControllerParts{
        *window_, *service_, services_, startup_.folders.config + "/apiList.txt", builtInEndpoint_,
        ApiSettingsLogin{&qrLogin_, [this] { account_->Refresh(); }}});
    hooks_.loadEndpointList = [this] { parseController_->LoadEndpointList(); };
    downloads_ = std::make_unique<DownloadController>(DownloadControllerParts{
        *window_, *service_, parseController_->videoList(), services_, startup_.folders.program,
        build::kSiteUrl, [this] { Shutdown(); }, autoTaskRun_,
        startup_.folders.config + "/" + kQueueFileName, &http_, &archive_});
    hooks_.resetTaskCounters = [this] { downloads_->RestoreQueue(); };
    hooks_.stopRunningDownloads = [this] { downloads_->StopRunningDownloads(); };
    // An unattended run is ended by its clock or by a signal, never held up by a question.
    new CloseQuestion(
        *window_, dialogs_, [this] { return downloads_->UnfinishedTasks(); },
        [this] { return !shutDown_ && !Unattended(startup_.arguments); });
    playback_ = std::make_unique<PlaybackController>(
        *window_, parseController_->videoList(),
        PlaybackSettings{startup_.folders.program, build::kPlayerPage,
                         startup_.folders.installed
                             ? ComponentSource{}
                             : ComponentSource{build::kFfplayUrl, build::kFfplayMd5}},
        *service_, services_);
    hooks_.installFfmpeg = [this] {
        ComponentUpdater updater(startup_.folders.program, logger_, dialogs_);
        return InstallFfmpeg(updater, dialogs_, logger_, startup_.ffmpegComponent);
    };
    // An installed copy has no components of its own to keep up to date.
    updates_ = std::make_unique<UpdateController>(
        ComponentFolder(), *service_, logger_, dialogs_, parseController_->announcement(),
        [this] { EndProgram(); }, threads_);
    if (startup_.checkForUpdates) {
        hooks_.runUpdateCheck = [this] {
            // Read on the check's thread: the digest taken at start-up when that ffmpeg is the
            // program folder's own. Copies, since the thread may outlive these members.
            std::string own = ComponentFolder() + "/ffmpeg";
            updates_->Start([own = std::move(own), found = ffmpegPath_, taken = ffmpegDigest_,
                             digest = startup_.fileDigest] {
                return found == own && taken.valid() ? taken.get() : digest(own).value_or("");
            });
        };
    }
    autoTasks_ = std::make_unique<AutoTaskController>(
        AutoTaskParts{*window_, startup_.folders.config + "/ferrodotList.txt", services_, *service_,
                      downloads_->tasks(), autoTaskRun_, &archive_});
    hooks_.loadAutoTaskList = [this] { autoTasks_->LoadAutoTaskList(); };
    hooks_.startAutoTaskRun = [this] { autoTasks_->StartAutoTaskRun(); };
    connect(instanceGuard_.get(), &SingleInstanceGuard::autoTaskRunRequested, autoTasks_.get(),
            &AutoTaskController::StartHandedOnRun);
    account_ =
        std::make_unique<AccountStatus>(*window_->accountLabel(), http_, siteEndpoints_, services_);
    connect(window_.get(), &MainWindow::closing, this, &Application::Shutdown);
}

Application::~Application() {
    // Nothing new starts while the threads end; requests they wait for end at once.
    window_->queueClock()->stop();
    closing_.request_stop();
    dialogs_.Close();
    threads_.StopAll();
    logger_.SetSink(nullptr);
}

std::optional<int> Application::Start() {
    // Another instance runs: it has been asked to come to the front, and this one ends quietly.
    if (!EnsureSingleInstance(*instanceGuard_, startup_.arguments)) return 0;
    CreateDirectories(startup_.folders.config);

    // Writes that an earlier start was killed in left their temporary files behind.
    for (const char* name : {"ferrodot.ini", "apiList.txt", "ferrodotList.txt", kQueueFileName,
                             kArchiveFileName, kListArchiveFileName})
        RemoveStaleTemporaryFiles(startup_.folders.config + "/" + name);

    logFilePath_ = OpenStartLogFile(logger_, dialogs_, clock_, startup_.folders.state);
    if (startup_.builtInService && !builtInService_)
        logger_.WriteLog("内置解析服务启动失败", LogLevel::Error);
    if (!startup_.childrenGuarded)
        logger_.WriteLog("子进程守护未能启动，程序意外结束时正在运行的下载和合并可能不会随之结束",
                         LogLevel::Warn);

    // wget and ffmpeg come from the program folder or the system; nothing is carried.
    wgetPath_ = FindProgram("wget", startup_.folders.program, startup_.searchPath);
    FfmpegLookup ffmpeg =
        FindOrInstallFfmpeg(startup_.folders.program, startup_.searchPath, hooks_.installFfmpeg);
    ffmpegPath_ = std::move(ffmpeg.path);
    if (ffmpeg.exitCode) return ffmpeg.exitCode;
    ffmpegDigest_ = StartFfmpegDigest(threads_, this, startup_.fileDigest, ffmpegPath_);

    versionText_ = ShownVersionText();
    osName_ = OsNameText();
    ShowVersionInWindow(*window_, versionText_, osName_);

    settings_.SetPath(startup_.folders.config + "/ferrodot.ini");
    if (hooks_.loadEndpointList) hooks_.loadEndpointList();
    LoadConfig(MakeConfigContext(*this));
    account_->Refresh();  // who the loaded cookie logs in, read in the background
    if (hooks_.loadAutoTaskList) hooks_.loadAutoTaskList();
    if (hooks_.resetTaskCounters) hooks_.resetTaskCounters();
    userAgent_ = UserAgentText(osName_);
    service_->SetUserAgent(userAgent_);

    skinApplied_ = ApplySkinAtStart(settings_.Get(setting::kLoadSkin));

    if (hooks_.runUpdateCheck) hooks_.runUpdateCheck();
    RunCommandLine();
    window_->queueClock()->start(kQueueClockPeriod);
    started_ = true;
    // Only now may a later start bring the window forward: it is complete and loaded.
    instanceGuard_->SetReady();
    return std::nullopt;
}

std::string Application::ComponentFolder() const {
    return startup_.folders.installed ? std::string() : startup_.folders.program;
}

std::string Application::ffmpegDigest() const {
    return ffmpegDigest_.valid() ? ffmpegDigest_.get() : std::string();
}

void Application::EndProgram() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            Shutdown();
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}

void Application::RunCommandLine() {
    for (const std::string& argument : startup_.arguments) {
        if (argument == "--autoTask" || argument == "-a") {
            if (hooks_.startAutoTaskRun) hooks_.startAutoTaskRun();
        } else if (argument == "--autoExit" || argument == "-e") {
            window_->autoExitBox()->setChecked(true);
        }
    }
}

void Application::Shutdown() {
    // Threads waiting for the service end their requests now, so the process can end at once.
    closing_.request_stop();
    if (!started_ || shutDown_) return;
    shutDown_ = true;
    // The program is ending: a box a background thread asks for now would only hold it up.
    dialogs_.Close();
    account_->Stop();
    SaveConfig(MakeConfigContext(*this));
    logger_.WriteLog("程序退出");
    logger_.CloseFile();
    if (hooks_.stopRunningDownloads) hooks_.stopRunningDownloads();
}

int RunApplication(int argc, char** argv) {
    KeepOutOfCoreDumps();
    // Answered before anything of a desktop is touched: no display, window or running copy.
    if (const auto text = InformationRequested(std::vector<std::string>(argv + 1, argv + argc),
                                               ShownVersionText())) {
        std::fputs(text->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Before any thread: a thread takes its malloc arena with its first block, and downloads
    // and joins end with the program, also after a SIGKILL.
    SetUpMemoryReturn();
    StartChildGuard();

    QApplication qtApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ferrodot"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.ferrodot.Ferrodot"));
    InstallQtChineseTranslations(qtApplication);
    UseCjkCapableFont();
    SystemClock clock;
    QtDialogs dialogs;
    QtUserValueStore userValues;
    int exitCode = 0;
    DownloadController::Relaunch relaunch;
    {
        Application application(StartupOptions::FromProcess(QCoreApplication::arguments()), dialogs,
                                userValues, clock);
        dialogs.SetParentWindow(&application.window());
        QObject::connect(&qtApplication, &QCoreApplication::aboutToQuit, &application,
                         &Application::Shutdown);

        // Installed first: a signal during start-up ends the program as soon as its loop runs.
        TerminationSignals terminationSignals;
        if (std::optional<int> early = application.Start()) return *early;
        if (terminationSignals.Received()) {
            application.Shutdown();
            return 0;
        }
        application.window().show();
        exitCode = qtApplication.exec();
        relaunch = application.downloads().PendingRelaunch();
    }
    // The restart after a full queue: the new program starts once this one has let go of its
    // single-instance guard, so it does not find this one still running.
    if (!relaunch.program.empty()) LaunchProgram(relaunch.program, relaunch.args);
    return exitCode;
}

}  // namespace ferrodot
