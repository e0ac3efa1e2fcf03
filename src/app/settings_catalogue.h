#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

namespace ferrodot {

// One key of ferrodot.ini: where it is, what kind of value it holds, and what a missing key
// means. Readers and writers name a key only through the catalogue below; a new key is one
// line there and its name in AllSettings().
struct TextSetting {
    std::string_view section;
    std::string_view key;
    std::string_view defaultValue;
};

// "真" is true; any other text, "1" or "true" included, is false.
struct FlagSetting {
    std::string_view section;
    std::string_view key;
    bool defaultValue;
};

// The leading decimal number of the text ("12abc" is 12, "x" is 0).
struct NumberSetting {
    std::string_view section;
    std::string_view key;
    std::int64_t defaultValue;
};

namespace setting {

// 下载: the main window's options and how files are fetched.
// The default folder is known at run time only (SettingsStore::SetRunTimeDefault).
inline constexpr TextSetting kSaveFolder{"下载", "目录", ""};
inline constexpr TextSetting kQuality{"下载", "质量", "1080P"};
inline constexpr TextSetting kOutputFormat{"下载", "输出格式", "mp4"};
// The edit's text as typed, not checked.
inline constexpr TextSetting kConcurrentTasks{"下载", "同时任务数", "1"};
inline constexpr FlagSetting kAutoTitle{"下载", "多P自动加主标题", true};
inline constexpr FlagSetting kAutoFolder{"下载", "自动以视频标题创建目录", false};
inline constexpr FlagSetting kDirectLink{"下载", "获取直链", false};
inline constexpr NumberSetting kSubtitleMode{"下载", "字幕模式", 0};
inline constexpr NumberSetting kMinFileSize{"下载", "最小文件大小", 128};
inline constexpr FlagSetting kCheckFileSize{"下载", "检查文件大小", true};
inline constexpr FlagSetting kMirrorDownload{"下载", "允许从镜像进行下载", false};
inline constexpr NumberSetting kConnections{"下载", "分段连接数", 1};
// The most KB a second all downloads together may take; 0: no limit.
inline constexpr NumberSetting kSpeedLimit{"下载", "限速", 0};
// What a media library gets: the codec asked of the service ("AVC", "HEVC" or "AV1"), cover and
// chapters in mp4 (mkv always has them), danmaku beside the video, the series layout of seasons.
inline constexpr TextSetting kVideoCodec{"下载", "编码优先", "AVC"};
inline constexpr FlagSetting kEmbedCoverAndChapters{"下载", "嵌入封面和章节", false};
inline constexpr FlagSetting kSaveDanmaku{"下载", "保存弹幕", false};
inline constexpr FlagSetting kLibraryLayout{"下载", "媒体库目录结构", false};
// Finished parts and episodes are recorded and not downloaded again.
inline constexpr FlagSetting kDownloadArchive{"下载", "记录已下载视频", true};

// 解析: the parsing service.
inline constexpr TextSetting kCookie{"解析", "Cookie", ""};
// The built-in address is known at run time only (SettingsStore::SetRunTimeDefault).
inline constexpr TextSetting kDefaultEndpoint{"解析", "默认接口", ""};
inline constexpr NumberSetting kCurrentEndpoint{"解析", "当前接口", 0};

inline constexpr FlagSetting kLoadSkin{"界面", "加载皮肤", true};
// Where the main window was when the program last ended: "left,top,width,height" (the frame's
// place, the inside's size), and whether it was maximised. Empty: the designed place.
inline constexpr TextSetting kWindowPlace{"界面", "窗口位置", ""};
inline constexpr FlagSetting kWindowMaximized{"界面", "窗口最大化", false};
inline constexpr FlagSetting kBrowserPlayback{"通用", "使用浏览器播放视频", false};

// 自动任务: the unattended runs have folder and title options of their own.
inline constexpr FlagSetting kAutoTaskRemoveFinished{"自动任务", "番剧完结移除自动任务", false};
inline constexpr FlagSetting kAutoTaskFolder{"自动任务", "自动以视频标题创建目录", true};
inline constexpr FlagSetting kAutoTaskTitle{"自动任务", "多P自动加主标题", false};

inline constexpr FlagSetting kToSimplified{"字幕", "繁体字幕自动翻译为简体", false};

}  // namespace setting

using AnySetting = std::variant<TextSetting, FlagSetting, NumberSetting>;

// Every key above, once each.
const std::vector<AnySetting>& AllSettings();

}  // namespace ferrodot
