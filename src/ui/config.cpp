/*
 * Moves the stored settings into the main window at start-up and writes the remaining ones back at
 * shutdown. LoadConfig loads the preferences first, then fills the controls, sets the mode and
 * place of the window and finally selects the endpoint. SelectEndpointEntry keeps the API box and
 * the current endpoint in step.
 */
#include "ui/config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "app/logger.h"
#include "app/preferences.h"
#include "app/window_geometry.h"
#include "service_client/endpoint_list.h"
#include "ui/main_options_controller.h"
#include "ui/main_window.h"
#include "ui/widget_text.h"
#include "ui/window_placement.h"

namespace ferrodot {

namespace {

// The options into the controls. Only the user's changes are stored, so this stores nothing.
void ShowOptions(MainWindow& window, const MainOptionValues& values) {
    window.saveFolderEdit()->setText(Q(values.saveFolder));
    QComboBox& quality = *window.qualityBox();
    // findText gives -1 for a text that is not an entry, which leaves the box without a selection.
    quality.setCurrentIndex(quality.findText(Q(values.qualityText)));
    QComboBox& format = *window.outputFormatBox();
    format.setCurrentIndex(format.findText(Q(values.outputFormat)));
    window.autoTitleBox()->setChecked(values.autoTitle);
    window.autoFolderBox()->setChecked(values.autoFolder);
    window.concurrentTasksEdit()->setText(Q(values.concurrentTasksText));
}

// Without a stored place: the designed width of the mode, and the narrow window centred.
void ApplyDesignedWidth(MainWindow& window, bool advanced) {
    if (advanced) {
        window.resize(MainWindow::kFullWidth, window.height());
        return;
    }
    window.resize(MainWindow::kNarrowWidth, window.height());
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const double screenWidth = screen->geometry().width();
    // On a screen 1920 wide, a window 600 wide gets its left edge at 960 - 300 = 660. The height
    // and the vertical position are kept.
    const int left = static_cast<int>(screenWidth / 2 - window.width() / 2.0);
    window.move(left, window.y());
}

}  // namespace

void SelectEndpointEntry(QComboBox& box, int index, Preferences& settings) {
    const bool inList = index >= 0 && index < box.count();
    box.setCurrentIndex(inList ? index : -1);
    // Item data is read only for a valid index; no entry counts as the default item and so leads
    // to the default endpoint.
    const long long value = inList ? box.itemData(index).toLongLong() : kDefaultEndpointItem;
    if (value == kDefaultEndpointItem) {
        settings.UseEndpoint(settings.DefaultEndpoint());
    } else {
        settings.UseEndpoint(box.currentText().toStdString());
    }
}

void LoadConfig(const ConfigContext& context) {
    MainWindow& window = context.window;
    Preferences& settings = context.services.settings;
    context.services.logger.WriteLog("正在读取配置文件...");

    settings.Load();
    ShowOptions(window, settings.Options());
    window.subtitleButton()->setText(QString::fromUtf8(SubtitleCaption(settings.SubtitleMode())));
    const bool advanced = settings.AdvancedMode();
    // Comes before the geometry, so that the size set below is applied to the mode already chosen.
    window.SetAutoTaskPanelShown(advanced);
    // When the stored text yields no geometry, the designed width is used instead.
    if (const auto place = ParseWindowGeometry(settings.Get(setting::kWindowPlace))) {
        RestoreGeometry(window, *place, settings.Get(setting::kWindowMaximized));
    } else {
        ApplyDesignedWidth(window, advanced);
    }

    const std::int64_t endpointIndex = settings.Get(setting::kCurrentEndpoint);
    SelectEndpointEntry(
        *window.endpointBox(),
        endpointIndex >= 0 && endpointIndex <= INT32_MAX ? static_cast<int>(endpointIndex) : -1,
        settings);
}

void SaveConfig(const ConfigContext& context) {
    context.services.logger.WriteLog("正在保存配置文件...");
    context.services.settings.Save();
    // Stored as the text that LoadConfig parses at the next start; whether the window is maximized
    // is kept as a separate value.
    context.services.settings.Set(setting::kWindowPlace,
                                  FormatWindowGeometry(CapturedGeometry(context.window)));
    context.services.settings.Set(setting::kWindowMaximized, context.window.isMaximized());
}

}  // namespace ferrodot
