#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings_catalogue.h"

namespace ferrodot {

class SettingsStore;
class UserValueStore;

// The entries of the output format box, in their order.
inline constexpr std::array<std::string_view, 4> kOutputFormats{"mp4", "avi", "flv", "mkv"};

// The main window's options as the worker threads read them.
struct MainOptionValues {
    std::string saveFolder;           // 保存位置编辑
    std::string qualityText;          // 清晰度, the chosen item's text ("1080P")
    int qualityValue = 0;             // 清晰度, the chosen item's code for the service (qn)
    std::string outputFormat;         // 输出格式
    std::string concurrentTasksText;  // 同时任务数编辑框, as typed and stored
    long long concurrentTasks = 0;    // the number that text begins with, read once per change
    bool autoTitle = false;           // 自动加标题选择框
    bool autoFolder = false;          // 自动以视频标题创建目录
    bool autoExit = false;            // 自动任务完成后自动退出选择框
};

// Which setting changed: a key of the catalogue, or one of the values below that the file
// does not hold.
struct SettingKey {
    std::string_view section;
    std::string_view key;

    bool operator==(const SettingKey&) const = default;
};

template <typename Setting>
constexpr SettingKey KeyOf(const Setting& setting) {
    return {setting.section, setting.key};
}

// This run's auto-exit choice; never stored.
inline constexpr SettingKey kAutoExitKey{"", "自动退出"};
// The advanced mode, kept as the per-user value.
inline constexpr SettingKey kAdvancedModeKey{"", "autoTask"};

// Every setting of the program in one place, typed, over ferrodot.ini and the per-user value,
// which own them. The values the threads read most are kept in memory under one lock; any other
// key of the catalogue is read from the store as the file now is.
//
// Load reads with the catalogue's defaults: a stored quality or format that is no box entry's
// text takes the first entry beginning with it (ignoring case), else the default; a subtitle mode
// outside 0 to 3 reads as 0. Written at once: quality, format, number of tasks, the two title
// options, cookie, default endpoint, subtitle mode, the endpoint chosen in the box, and any key
// set by Set. Written only by Save, at shutdown: the save folder, the minimum file size, the
// direct-link flag and the advanced mode. This run's only: the auto-exit choice and the
// endpoint a run points the requests at.
//
// Each change is told to every listener, on the thread that made it, after the value is in
// place; Load tells no one. Getters on any thread.
class Preferences {
  public:
    using Listener = std::function<void(const SettingKey&)>;

    // Loads at once from what the store holds now.
    Preferences(SettingsStore& store, UserValueStore& userValues);

    // The start-up load; the endpoint in use is left to the endpoint choice.
    void Load();
    // The shutdown save of the values that are not written when they change.
    void Save();

    // Any key of the catalogue, as the store holds it now.
    std::string Get(const TextSetting& setting) const;
    bool Get(const FlagSetting& setting) const;
    std::int64_t Get(const NumberSetting& setting) const;
    // Written at once and told; false (and nothing told) when the file could not be written.
    bool Set(const TextSetting& setting, std::string_view value);
    bool Set(const FlagSetting& setting, bool value);
    bool Set(const NumberSetting& setting, std::int64_t value);
    bool Set(const FlagSetting&, const char*) = delete;  // a flag takes a bool, not a text

    MainOptionValues Options() const;
    void SetSaveFolder(std::string folder);
    // One of the box's texts (kQualityItems); the code comes with it. Any other text is ignored.
    void SetQuality(std::string_view text);
    void SetOutputFormat(std::string format);
    void SetConcurrentTasks(std::string text);
    void SetAutoTitle(bool on);
    void SetAutoFolder(bool on);
    void SetAutoExit(bool on);

    // The address the requests go to now.
    std::string CurrentEndpoint() const;
    // The user chose entry `index` of the API box, whose address is `address`: the index is
    // stored for the next start.
    void ChooseEndpoint(std::int64_t index, std::string address);
    // A run or the start-up points the requests at `address`; the stored choice stays.
    void UseEndpoint(std::string address);

    std::string DefaultEndpoint() const;
    std::string CookieSetting() const;
    int SubtitleMode() const;
    std::int64_t MinFileSize() const;
    bool AdvancedMode() const;
    bool DirectLinkFlag() const;

    // Written at once. The value holds for this run even when the file could not be written,
    // which gives false.
    bool SetCookieSetting(std::string cookie);
    bool SetSubtitleMode(int mode);
    // Written at once, and taken only when the file took it: the API settings window then shows
    // the old address still.
    bool SetDefaultEndpoint(std::string endpoint);
    // Shown at the next start; stored by Save.
    void SetAdvancedMode(bool on);

    // The listener is told of every change until it is unsubscribed. Unsubscribe waits for a
    // telling under way, so the listener is never called once it returns. A listener may change
    // a setting itself.
    [[nodiscard]] int Subscribe(Listener listener);
    void Unsubscribe(int id);

  private:
    struct Values {
        MainOptionValues options;
        std::string currentEndpoint;
        std::string defaultEndpoint;
        std::string cookieSetting;
        int subtitleMode = 0;
        std::int64_t minFileSize = 0;
        bool advancedMode = false;
        bool directLinkFlag = false;
    };

    template <typename T>
    T Read(T Values::*field) const {
        std::lock_guard lock(mutex_);
        return values_.*field;
    }
    template <typename T>
    void Keep(T Values::*field, T value, const SettingKey& key) {
        {
            std::lock_guard lock(mutex_);
            values_.*field = std::move(value);
        }
        Tell(key);
    }
    template <typename T>
    void KeepOption(T MainOptionValues::*field, T value, const SettingKey& key) {
        {
            std::lock_guard lock(mutex_);
            values_.options.*field = std::move(value);
        }
        Tell(key);
    }
    void Tell(const SettingKey& key);

    SettingsStore& store_;
    UserValueStore& userValues_;
    mutable std::mutex mutex_;
    Values values_;

    // Held while listeners are told; recursive, so that a listener may change a setting.
    std::recursive_mutex listenersMutex_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListenerId_ = 1;
};

}  // namespace ferrodot
