#pragma once

#include <cstdint>
#include <string>

namespace ferrodot::task_status {

// The texts of the "状态" column of 任务列表框. Users and logs read them; keep them exact.
inline constexpr const char* kQueued = "排队中";
inline constexpr const char* kCancelled = "已取消排队";
inline constexpr const char* kQueueFault = "任务队列异常";
inline constexpr const char* kStopped = "已终止";
inline constexpr const char* kDownloading = "下载中";
inline constexpr const char* kFetchingSubtitle = "获取字幕中";
inline constexpr const char* kMerging = "合并中";
inline constexpr const char* kCleaning = "正在清理缓存";

inline constexpr const char* kFolderFailed = "创建目录失败";
inline constexpr const char* kAddressFailed = "获取下载地址失败";
inline constexpr const char* kSubtitleFailed = "获取字幕失败";
inline constexpr const char* kSubtitleWriteFailed = "写出字幕文件失败";
inline constexpr const char* kOutputExists = "存在同名视频文件";
inline constexpr const char* kProcessFailed = "进程创建失败";
inline constexpr const char* kVideoStreamFailed = "视频流下载失败";
inline constexpr const char* kAudioStreamFailed = "音频流下载失败";
inline constexpr const char* kMergeProcessFailed = "合并进程创建失败";
inline constexpr const char* kMergeFailed = "合并视频失败";

// "下载中(V:x%)(A:y%)"
inline std::string StreamProgress(int videoPercent, int audioPercent) {
    return "下载中(V:" + std::to_string(videoPercent) + "%)(A:" + std::to_string(audioPercent) +
           "%)";
}

// "下载中(x%) [镜像]"
inline std::string MirrorProgress(int percent) {
    return "下载中(" + std::to_string(percent) + "%) [镜像]";
}

// "已完成（耗时 Ns）"
inline std::string Finished(std::int64_t seconds) {
    return "已完成（耗时 " + std::to_string(seconds) + "s）";
}

// The joined file is whole but could not take its final name; it stays under `keptName`.
inline std::string KeptUnderTemporaryName(const std::string& keptName) {
    return "已合并，重命名失败（文件保留为 " + keptName + "）";
}

}  // namespace ferrodot::task_status
