#include "ui/config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "app/logger.h"
#include "app/settings_store.h"
#include "app/shared_settings.h"
#include "service/endpoint_list.h"
#include "ui/main_options_controller.h"
#include "ui/main_window.h"
#include "ui/widget_text.h"

namespace ferrodot {

namespace {

void SelectStartingWith(QComboBox& box, const std::string& value) {
    const int index = FindItemStartingWith(box, value);
    if (index >= 0) box.setCurrentIndex(index);
}

void ApplyWindowWidth(MainWindow& window, bool advanced) {
    if (advanced) {
        window.SetWindowWidth(MainWindow::kFullWidth);
        return;
    }
    window.SetWindowWidth(MainWindow::kNarrowWidth);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const double screenWidth = screen->geometry().width();
    const int left = static_cast<int>(screenWidth / 2 - window.width() / 2.0);
    window.move(left, window.y());
}

}  // namespace

int FindItemStartingWith(const QComboBox& box, const std::string& value) {
    const QString prefix = Q(value);
    for (int i = 0; i < box.count(); ++i) {
        if (box.itemText(i).startsWith(prefix, Qt::CaseInsensitive)) return i;
    }
    return -1;
}

void SelectEndpointEntry(QComboBox& box, int index, SharedSettings& shared) {
    const bool inList = index >= 0 && index < box.count();
    box.setCurrentIndex(inList ? index : -1);
    const long long value = inList ? box.itemData(index).toLongLong() : kDefaultEndpointItem;
    if (value == kDefaultEndpointItem) {
        shared.SetCurrentEndpoint(shared.DefaultEndpoint());
    } else {
        shared.SetCurrentEndpoint(box.currentText().toStdString());
    }
}

void LoadConfig(const ConfigContext& context) {
    MainWindow& window = context.window;
    SettingsStore& settings = context.settings;
    SharedSettings& shared = context.shared;
    context.logger.WriteLog("正在读取配置文件...");

    window.saveFolderEdit()->setText(Q(settings.ReadIni("下载", "目录", context.saveFolder)));
    SelectStartingWith(*window.qualityBox(), settings.ReadIni("下载", "质量", "1080P"));
    SelectStartingWith(*window.outputFormatBox(), settings.ReadIni("下载", "输出格式", "mp4"));
    window.autoTitleBox()->setChecked(
        settings.ReadIniFlag("下载", "多P自动加主标题", window.autoTitleBox()->isChecked()));
    window.autoFolderBox()->setChecked(
        settings.ReadIniFlag("下载", "自动以视频标题创建目录", false));
    window.concurrentTasksEdit()->setText(Q(settings.ReadIni("下载", "同时任务数", "1")));
    shared.SetDirectLinkFlag(settings.ReadIniFlag("下载", "获取直链", false));

    const std::int64_t subtitleMode = LeadingNumber(settings.ReadIni("下载", "字幕模式", "0"));
    shared.SetMinFileSize(LeadingNumber(settings.ReadIni("下载", "最小文件大小", "128")));
    if (subtitleMode >= 0 && subtitleMode <= 3) {
        const int mode = static_cast<int>(subtitleMode);
        shared.SetSubtitleMode(mode);
        window.subtitleButton()->setText(QString::fromUtf8(SubtitleCaption(mode)));
    } else {
        shared.SetSubtitleMode(0);  // the caption stays as it is
    }

    const bool advanced = context.userValues.ReadAutoTask() != 0;
    shared.SetAdvancedMode(advanced);
    ApplyWindowWidth(window, advanced);

    shared.SetCookieSetting(settings.ReadIni("解析", "Cookie", ""));
    shared.SetDefaultEndpoint(settings.ReadIni("解析", "默认接口", context.builtInEndpoint));
    const std::int64_t endpointIndex = LeadingNumber(settings.ReadIni("解析", "当前接口", "0"));
    SelectEndpointEntry(
        *window.endpointBox(),
        endpointIndex >= 0 && endpointIndex <= INT32_MAX ? static_cast<int>(endpointIndex) : -1,
        shared);
}

void SaveConfig(const ConfigContext& context) {
    context.logger.WriteLog("正在保存配置文件...");
    context.settings.WriteIni("下载", "目录",
                              context.window.saveFolderEdit()->text().toStdString());
    context.settings.WriteIni("下载", "获取直链", FlagText(context.shared.DirectLinkFlag()));
    context.settings.WriteIni("下载", "最小文件大小", std::to_string(context.shared.MinFileSize()));
    context.userValues.WriteAutoTask(context.shared.AdvancedMode() ? 1 : 0);
}

}  // namespace ferrodot
