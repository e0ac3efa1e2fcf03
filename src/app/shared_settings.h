#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace ferrodot {

// Settings that worker threads read while the UI thread changes them; one lock for all.
class SharedSettings {
  public:
    std::string CurrentEndpoint() const { return Get(currentEndpoint_); }
    std::string DefaultEndpoint() const { return Get(defaultEndpoint_); }
    std::string CookieSetting() const { return Get(cookieSetting_); }
    int SubtitleMode() const { return Get(subtitleMode_); }
    std::int64_t MinFileSize() const { return Get(minFileSize_); }
    bool AdvancedMode() const { return Get(advancedMode_); }
    bool DirectLinkFlag() const { return Get(directLinkFlag_); }

    void SetCurrentEndpoint(std::string v) { Set(currentEndpoint_, std::move(v)); }
    void SetDefaultEndpoint(std::string v) { Set(defaultEndpoint_, std::move(v)); }
    void SetCookieSetting(std::string v) { Set(cookieSetting_, std::move(v)); }
    void SetSubtitleMode(int v) { Set(subtitleMode_, v); }
    void SetMinFileSize(std::int64_t v) { Set(minFileSize_, v); }
    void SetAdvancedMode(bool v) { Set(advancedMode_, v); }
    void SetDirectLinkFlag(bool v) { Set(directLinkFlag_, v); }

  private:
    template <typename T>
    T Get(const T& field) const {
        std::lock_guard lock(mutex_);
        return field;
    }
    template <typename T, typename V>
    void Set(T& field, V&& value) {
        std::lock_guard lock(mutex_);
        field = std::forward<V>(value);
    }

    mutable std::mutex mutex_;
    std::string currentEndpoint_;
    std::string defaultEndpoint_;
    std::string cookieSetting_;
    int subtitleMode_ = 0;
    std::int64_t minFileSize_ = 128;
    bool advancedMode_ = false;
    bool directLinkFlag_ = false;
};

}  // namespace ferrodot
