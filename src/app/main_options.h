#pragma once

#include <array>
#include <mutex>
#include <string>
#include <string_view>

namespace ferrodot {

class SettingsStore;

// The entries of the output format box, in their order.
inline constexpr std::array<std::string_view, 4> kOutputFormats{"mp4", "avi", "flv", "mkv"};

// The main window's options as the worker threads read them.
struct MainOptionValues {
    std::string saveFolder;           // 保存位置编辑
    std::string qualityText;          // 清晰度, the chosen item's text ("1080P")
    int qualityValue = 0;             // 清晰度, the chosen item's code for the service (qn)
    std::string outputFormat;         // 输出格式
    std::string concurrentTasksText;  // 同时任务数编辑框, as typed
    bool autoTitle = false;           // 自动加标题选择框
    bool autoFolder = false;          // 自动以视频标题创建目录
    bool autoExit = false;            // 自动任务完成后自动退出选择框
};

// The options of the main window, typed and kept in memory under one lock over ferrodot.ini,
// which owns them. Load reads them with the catalogue's defaults; a stored quality or format
// that is no box entry's text takes the first entry beginning with it (ignoring case), else the
// default. Each setter is the user's change: quality, format, number of tasks and the two title
// options are written at once; the save folder only by Save, at shutdown; the auto-exit choice
// is this run's and never stored. Get on any thread; the setters on the UI thread.
class MainOptions {
  public:
    // Loads at once from what the store holds now.
    explicit MainOptions(SettingsStore& store);

    void Load();
    // The shutdown save of the value not written when it changes: the save folder.
    void Save();

    MainOptionValues Get() const;

    void SetSaveFolder(std::string folder);
    // One of the box's texts (kQualityItems); the code comes with it. Any other text is ignored.
    void SetQuality(std::string_view text);
    void SetOutputFormat(std::string format);
    void SetConcurrentTasks(std::string text);
    void SetAutoTitle(bool on);
    void SetAutoFolder(bool on);
    void SetAutoExit(bool on);

  private:
    template <typename T>
    void Keep(T MainOptionValues::*field, T value) {
        std::lock_guard lock(mutex_);
        values_.*field = std::move(value);
    }

    SettingsStore& store_;
    mutable std::mutex mutex_;
    MainOptionValues values_;
};

}  // namespace ferrodot
