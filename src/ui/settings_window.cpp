/*
 * Builds a modal window from the stored preferences and writes each change back at once, so there
 * is nothing to confirm or undo on closing. The simple check boxes come from the table in Options;
 * ConnectionsGroup and LibraryGroup add the remaining controls. A control gets its stored value
 * before its signal is connected, so opening the window writes nothing. Boxes from the table
 * report to Clicked, which stores the flag and may show a hint, while the other controls write to
 * the preferences directly.
 */
#include "ui/settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

#include "app/dialogs.h"
#include "app/preferences.h"
#include "download/download_commands.h"
#include "download/downloader_choice.h"

namespace ferrodot {

namespace {

// 1 GB/s: far beyond any line, and within the spin box's int.
constexpr int kMostSpeedLimit = 1024 * 1024;

}  // namespace

// The click handlers keep references to these rows, so the table has to stay unchanged for the
// life of the program. Rows of one group must stand next to each other, as the constructor
// compares only with the group before. A row with a message needs a messageCaption too, because
// Clicked passes both on as strings.
const std::vector<SettingsWindow::Option>& SettingsWindow::Options() {
    static const std::vector<Option> options = {
        {"通用", "启用界面皮肤选择框", "启用界面皮肤", setting::kLoadSkin, nullptr, nullptr},
        {"通用", "使用浏览器播放视频选择框", "使用浏览器播放视频", setting::kBrowserPlayback,
         nullptr, nullptr},
        {"下载/手动任务", "检查文件大小选择框", "检查文件大小", setting::kCheckFileSize, nullptr,
         nullptr},
        {"下载/手动任务", "允许从镜像进行下载选择框", "允许从镜像进行下载",
         setting::kMirrorDownload,
         "启用该选项后，将优先从镜像下载视频。使用镜像下载无需合并视频，同时可以使接口被风控的概"
         "率减小，但是下载的视频可能不遵守优先清晰度规则。对于有的接口来说，即使你不打开该选项，"
         "也有可能返回镜像地址！",
         "镜像下载"},
        {"下载/手动任务", "记录已下载视频选择框", "记录已下载的视频，不再重复下载",
         setting::kDownloadArchive,
         "下载完成的视频（每个分P、每一集）都会记录在下载记录中。再次遇到时，无论来自手动下载、"
         "还是来自其他列表的自动任务，都会跳过，不会重复下载。",
         "下载记录"},
        {"自动任务", "自动以视频标题创建目录_自动任务", "自动以视频标题创建目录",
         setting::kAutoTaskFolder, nullptr, nullptr},
        {"自动任务", "番剧完结移除自动任务选择框", "番剧完结移除自动任务",
         setting::kAutoTaskRemoveFinished, nullptr, nullptr},
        {"自动任务", "自动加标题选择框_自动任务", "多p自动加主标题", setting::kAutoTaskTitle,
         nullptr, nullptr},
        {"字幕", "繁体字幕自动翻译为简体选择框", "繁体字幕自动翻译为简体", setting::kToSimplified,
         "启用该选项后，将尝试将繁体字幕翻译为简体。有的接口可能不支持该功能！", "字幕繁转简"},
    };
    return options;
}

SettingsWindow::SettingsWindow(Preferences& settings, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), settings_(settings), dialogs_(dialogs) {
    setObjectName(QStringLiteral("SettingsWindow"));
    setWindowTitle(QString::fromUtf8("设置"));
    setModal(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    QGroupBox* group = nullptr;
    QVBoxLayout* groupLayout = nullptr;
    for (const Option& option : Options()) {
        const QString title = QString::fromUtf8(option.group);
        // A new group box starts whenever the name changes: the first two rows share "通用", the
        // third opens "下载/手动任务". A name that came back further down would get a second box with
        // the same title.
        if (group == nullptr || group->title() != title) {
            group = new QGroupBox(title);
            groupLayout = new QVBoxLayout(group);
            groupLayout->setSpacing(4);
            column->addWidget(group);
        }
        auto* box = new QCheckBox(QString::fromUtf8(option.caption));
        box->setObjectName(QString::fromUtf8(option.name));
        // Loading the boxes shows no message: the messages hang on clicks only.
        box->setChecked(settings_.Get(option.setting));
        // `option` refers to an element of the static table, not to a loop copy, so the captured
        // reference outlives the loop.
        connect(box, &QCheckBox::clicked, this,
                [this, &option](bool ticked) { Clicked(option, ticked); });
        groupLayout->addWidget(box);
    }

    column->addWidget(ConnectionsGroup());
    column->addWidget(LibraryGroup());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QString::fromUtf8("关闭"));
    // Close has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    // Done last, when all groups are in the layout and count in the hint. Only the width has a
    // floor: a hint of 260 x 400 gives 300 x 400.
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
}

QGroupBox* SettingsWindow::ConnectionsGroup() {
    auto* group = new QGroupBox(QString::fromUtf8("下载"));
    auto* form = new QFormLayout(group);
    auto* spin = new QSpinBox;
    spin->setObjectName(QString::fromUtf8("分段连接数调节框"));
    spin->setRange(1, kMaxConnections);
    spin->setValue(ConnectionsSetting(settings_));
    spin->setToolTip(QString::fromUtf8("1: wget；2–16: aria2c 每个文件的连接数"));
    // Typed digits report one by one, so typing 12 can store 1 first and then 12.
    connect(spin, &QSpinBox::valueChanged, this,
            [this](int value) { settings_.Set(setting::kConnections, value); });
    form->addRow(QString::fromUtf8("分段连接数"), spin);

    auto* limit = new QSpinBox;
    limit->setObjectName(QString::fromUtf8("限速调节框"));
    // Set before the value: a new spin box ends at 99 and would cut a stored 2048 down to that.
    limit->setRange(0, kMostSpeedLimit);
    limit->setSuffix(QStringLiteral(" KB/s"));
    // Stands in for the number at the minimum, so 0 does not read as "0 KB/s".
    limit->setSpecialValueText(QString::fromUtf8("不限速"));
    // Clamped in 64 bits before the cast: 4294967297 becomes 1048576, where casting first would
    // give 1, and -5 becomes 0. The stored value itself stays until the user changes the box.
    limit->setValue(static_cast<int>(
        std::clamp<std::int64_t>(settings_.Get(setting::kSpeedLimit), 0, kMostSpeedLimit)));
    limit->setToolTip(
        QString::fromUtf8("所有下载合计的最大速度，由同时进行的任务平分；0 为不限速"));
    connect(limit, &QSpinBox::valueChanged, this,
            [this](int value) { settings_.Set(setting::kSpeedLimit, value); });
    form->addRow(QString::fromUtf8("限速"), limit);
    return group;
}

QGroupBox* SettingsWindow::LibraryGroup() {
    auto* group = new QGroupBox(QString::fromUtf8("媒体库"));
    auto* form = new QFormLayout(group);
    auto* codec = new QComboBox;
    codec->setObjectName(QString::fromUtf8("编码优先组合框"));
    for (const char* name : {"AVC", "HEVC", "AV1"}) codec->addItem(QString::fromUtf8(name));
    // MatchFixedString ignores case, so "hevc" finds HEVC at index 1. An unknown name gives -1 and
    // shows AVC, while the store keeps its text until another entry is picked.
    const int stored = codec->findText(QString::fromUtf8(settings_.Get(setting::kVideoCodec)),
                                       Qt::MatchFixedString);
    codec->setCurrentIndex(stored < 0 ? 0 : stored);
    codec->setToolTip(QString::fromUtf8(
        "同一清晰度有多种编码时优先选择的编码；AVC 兼容性最好，HEVC、AV1 更省空间"));
    connect(codec, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        settings_.Set(setting::kVideoCodec, text.toStdString());
    });
    form->addRow(QString::fromUtf8("编码优先"), codec);

    const struct {
        const char* name;
        const char* caption;
        FlagSetting setting;
    } boxes[] = {
        {"嵌入封面和章节选择框", "mp4 也嵌入封面和章节（mkv 总会嵌入）",
         setting::kEmbedCoverAndChapters},
        {"保存弹幕选择框", "保存弹幕（视频旁的 .ass，mkv 中另有默认关闭的弹幕轨）",
         setting::kSaveDanmaku},
        {"媒体库目录结构选择框", "番剧按媒体库结构保存（剧名 (年份)/Season 01，含 NFO 和海报）",
         setting::kLibraryLayout},
    };
    for (const auto& box : boxes) {
        auto* check = new QCheckBox(QString::fromUtf8(box.caption));
        check->setObjectName(QString::fromUtf8(box.name));
        check->setChecked(settings_.Get(box.setting));
        // `boxes` is a local array and gone by the time of a click, so the handler takes its own
        // copy of the flag.
        const FlagSetting flag = box.setting;
        connect(check, &QCheckBox::clicked, this,
                [this, flag](bool ticked) { settings_.Set(flag, ticked); });
        form->addRow(check);
    }
    return group;
}

// Stores first, so the new value already holds while the message is open; unticking shows none.
void SettingsWindow::Clicked(const Option& option, bool ticked) {
    settings_.Set(option.setting, ticked);
    if (ticked && option.message != nullptr)
        dialogs_.Message(option.message, option.messageCaption, DialogIcon::Information);
}

}  // namespace ferrodot
