#include "ui/main_options_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/dialogs.h"
#include "app/main_options.h"
#include "app/settings_store.h"
#include "app/shared_settings.h"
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

MainOptionsController::MainOptionsController(MainWindow& window, SettingsStore& settings,
                                             SharedSettings& shared, MainOptions& options,
                                             Dialogs& dialogs, QObject* parent)
    : QObject(parent),
      window_(window),
      settings_(settings),
      shared_(shared),
      options_(options),
      dialogs_(dialogs) {
    // Each control is one option of the view. Stored on the user's changes only; loading the
    // controls at start-up stores nothing. The auto-title box belongs to the link parser, which
    // parses the list again with it.
    connect(&window_, &MainWindow::qualityChosen, this, [this](int index) {
        options_.SetQuality(Utf8(window_.qualityBox()->itemText(index)));
    });
    connect(&window_, &MainWindow::outputFormatChosen, this, [this](int index) {
        options_.SetOutputFormat(Utf8(window_.outputFormatBox()->itemText(index)));
    });
    connect(&window_, &MainWindow::concurrentTasksEdited, this,
            [this](const QString& text) { options_.SetConcurrentTasks(Utf8(text)); });
    connect(&window_, &MainWindow::autoFolderClicked, this,
            [this](bool checked) { options_.SetAutoFolder(checked); });
    // Kept for this run only, so any change counts: typed, chosen, loaded, or given by -e.
    connect(window_.saveFolderEdit(), &QLineEdit::textChanged, this,
            [this](const QString& text) { options_.SetSaveFolder(Utf8(text)); });
    connect(window_.autoExitBox(), &QCheckBox::toggled, this,
            [this](bool checked) { options_.SetAutoExit(checked); });
    connect(&window_, &MainWindow::subtitleClicked, this, &MainOptionsController::NextSubtitleMode);
    connect(&window_, &MainWindow::browseClicked, this, &MainOptionsController::ChooseSaveFolder);
    connect(&window_, &MainWindow::settingsClicked, this,
            &MainOptionsController::OpenSettingsWindow);
    // The panel's button is the mode switch that works at once; the next start opens the same.
    connect(&window_, &MainWindow::autoTaskPanelToggled, this,
            [this](bool shown) { shared_.SetAdvancedMode(shown); });
}

void MainOptionsController::ChooseSaveFolder() {
    const std::optional<std::string> chosen =
        dialogs_.ChooseFolder("选择保存位置", Utf8(window_.saveFolderEdit()->text()));
    if (!chosen) return;
    window_.saveFolderEdit()->setText(QString::fromStdString(*chosen));
}

void MainOptionsController::NextSubtitleMode() {
    const int current = shared_.SubtitleMode();
    const int next = current >= 0 && current < 3 ? current + 1 : 0;
    window_.subtitleButton()->setText(QString::fromUtf8(SubtitleCaption(next)));
    shared_.SetSubtitleMode(next);
}

void MainOptionsController::OpenSettingsWindow() {
    SettingsWindow settingsWindow(settings_, dialogs_, &window_);
    settingsWindow.exec();
}

}  // namespace ferrodot
