#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace ferrodot {

class SettingsStore;
class UserValueStore;

// The settings that worker threads read while the UI thread changes them, typed and kept in
// memory under one lock. The store (and, for the advanced mode, the per-user value) owns them:
// Load reads them with the catalogue's defaults; the cookie, the default endpoint and the
// subtitle mode are written the moment they change; the minimum file size, the direct-link flag
// and the advanced mode only by Save, at shutdown. The current endpoint is this run's choice
// and is never stored. Getters on any thread; the stored values change on the UI thread.
class SharedSettings {
  public:
    // Loads at once from what the store holds now.
    SharedSettings(SettingsStore& store, UserValueStore& userValues);

    // The start-up load; the current endpoint is left to the endpoint choice. A subtitle mode
    // outside 0 to 3 reads as 0.
    void Load();
    // The shutdown save of the values that are not written when they change.
    void Save();

    std::string CurrentEndpoint() const;
    std::string DefaultEndpoint() const;
    std::string CookieSetting() const;
    int SubtitleMode() const;
    std::int64_t MinFileSize() const;
    bool AdvancedMode() const;
    bool DirectLinkFlag() const;

    void SetCurrentEndpoint(std::string endpoint);
    // Written at once. The value holds for this run even when the file could not be written,
    // which gives false.
    bool SetCookieSetting(std::string cookie);
    bool SetSubtitleMode(int mode);
    // Written at once, and taken only when the file took it: the API settings window then shows
    // the old address still.
    bool SetDefaultEndpoint(std::string endpoint);
    // Shown at the next start; stored by Save.
    void SetAdvancedMode(bool on);

  private:
    struct Values {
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
    void Keep(T Values::*field, T value) {
        std::lock_guard lock(mutex_);
        values_.*field = std::move(value);
    }

    SettingsStore& store_;
    UserValueStore& userValues_;
    mutable std::mutex mutex_;
    Values values_;
};

}  // namespace ferrodot
