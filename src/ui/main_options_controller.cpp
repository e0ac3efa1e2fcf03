#include "ui/main_options_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include "app/dialogs.h"
#include "app/preferences.h"
#include "ui/main_window.h"
#include "ui/settings_window.h"

namespace ferrodot {

namespace {

std::string Utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace

const char* SubtitleCaption(int mode) {
    static const char* const kCaptions[] = {"字幕:关", "字幕:软", "字幕:硬", "字幕:外挂"};
    return mode >= 0 && mode <= 3 ? kCaptions[mode] : nullptr;
}

MainOptionsController::MainOptionsController(MainWindow& window, const Services& services,
                                             QObject* parent)
    : QObject(parent), window_(window), settings_(services.settings), dialogs_(services.dialogs) {
    // Each control is one option of the view. Stored on the user's changes only; loading the
    // controls at start-up stores nothing. The auto-title box belongs to the link parser, which
    // parses the list again with it.
    connect(&window_, &MainWindow::qualityChosen, this, [this](int index) {
        settings_.SetQuality(Utf8(window_.qualityBox()->itemText(index)));
    });
    connect(&window_, &MainWindow::outputFormatChosen, this, [this](int index) {
        settings_.SetOutputFormat(Utf8(window_.outputFormatBox()->itemText(index)));
    });
    connect(&window_, &MainWindow::concurrentTasksEdited, this,
            [this](const QString& text) { settings_.SetConcurrentTasks(Utf8(text)); });
    connect(&window_, &MainWindow::autoFolderClicked, this,
            [this](bool checked) { settings_.SetAutoFolder(checked); });
    // Kept for this run only, so any change counts: typed, chosen, loaded, or given by -e.
    connect(window_.saveFolderEdit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { settings_.SetSaveFolder(Utf8(text)); });
    connect(window_.autoExitBox(), &QCheckBox::toggled, this,
            [this](bool checked) { settings_.SetAutoExit(checked); });
    connect(&window_, &MainWindow::subtitleClicked, this, &MainOptionsController::NextSubtitleMode);
    connect(&window_, &MainWindow::browseClicked, this, &MainOptionsController::ChooseSaveFolder);
    connect(&window_, &MainWindow::settingsClicked, this,
            &MainOptionsController::OpenSettingsWindow);
    // The panel's button is the mode switch that works at once; the next start opens the same.
    connect(&window_, &MainWindow::autoTaskPanelToggled, this,
            [this](bool shown) { settings_.SetAdvancedMode(shown); });
    subscription_ = settings_.Subscribe([this](const SettingKey& key) {
        if (key != KeyOf(setting::kSubtitleMode)) return;
        if (QThread::currentThread() == thread()) {
            ShowSubtitleMode();
        } else {
            QMetaObject::invokeMethod(
                this, [this] { ShowSubtitleMode(); }, Qt::QueuedConnection);
        }
    });
}

MainOptionsController::~MainOptionsController() {
    settings_.Unsubscribe(subscription_);
}

void MainOptionsController::ChooseSaveFolder() {
    const std::optional<std::string> chosen =
        dialogs_.ChooseFolder("选择保存位置", Utf8(window_.saveFolderEdit()->text()));
    if (!chosen) return;
    window_.saveFolderEdit()->setText(QString::fromStdString(*chosen));
}

void MainOptionsController::NextSubtitleMode() {
    const int current = settings_.SubtitleMode();
    settings_.SetSubtitleMode(current >= 0 && current < 3 ? current + 1 : 0);
}

void MainOptionsController::ShowSubtitleMode() {
    const char* caption = SubtitleCaption(settings_.SubtitleMode());
    if (caption != nullptr) window_.subtitleButton()->setText(QString::fromUtf8(caption));
}

void MainOptionsController::OpenSettingsWindow() {
    SettingsWindow settingsWindow(settings_, dialogs_, &window_);
    settingsWindow.exec();
}

}  // namespace ferrodot
