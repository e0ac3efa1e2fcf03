/*
 * Keeps a typed copy of the settings in memory, so that getters need neither the file nor text
 * parsing. Load fills a fresh set of values and swaps it in, and the getters and setters then copy
 * single fields through Read and Keep under one mutex. Calls to the store and the per-user value
 * are made outside that mutex, so a reader doesn't wait for them.
 */
#include "app/shared_settings.h"

#include <utility>

#include "app/settings_catalogue.h"
#include "app/settings_store.h"

namespace ferrodot {

SharedSettings::SharedSettings(SettingsStore& store, UserValueStore& userValues)
    : store_(store), userValues_(userValues) {
    Load();
}

void SharedSettings::Load() {
    Values loaded;
    loaded.directLinkFlag = store_.Get(setting::kDirectLink);
    const std::int64_t mode = store_.Get(setting::kSubtitleMode);
    // The range is tested on the 64-bit number, before the cast: 4294967297 gives 0 here, while
    // narrowing first would turn it into 1.
    loaded.subtitleMode = mode >= 0 && mode <= 3 ? static_cast<int>(mode) : 0;
    loaded.minFileSize = store_.Get(setting::kMinFileSize);
    loaded.advancedMode = userValues_.ReadAutoTask() != 0;
    loaded.cookieSetting = store_.Get(setting::kCookie);
    loaded.defaultEndpoint = store_.Get(setting::kDefaultEndpoint);

    std::lock_guard lock(mutex_);
    // Carried over under the same lock as the replacement; without it, a repeated Load would blank
    // the endpoint chosen for this run.
    loaded.currentEndpoint = std::move(values_.currentEndpoint);
    values_ = std::move(loaded);
}

void SharedSettings::Save() {
    Values saved;
    {
        std::lock_guard lock(mutex_);
        // Copied in one step, so the values written below belong to the same moment.
        saved = values_;
    }
    store_.Set(setting::kDirectLink, saved.directLinkFlag);
    store_.Set(setting::kMinFileSize, saved.minFileSize);
    userValues_.WriteAutoTask(saved.advancedMode ? 1 : 0);
}

std::string SharedSettings::CurrentEndpoint() const {
    return Read(&Values::currentEndpoint);
}

std::string SharedSettings::DefaultEndpoint() const {
    return Read(&Values::defaultEndpoint);
}

std::string SharedSettings::CookieSetting() const {
    return Read(&Values::cookieSetting);
}

int SharedSettings::SubtitleMode() const {
    return Read(&Values::subtitleMode);
}

std::int64_t SharedSettings::MinFileSize() const {
    return Read(&Values::minFileSize);
}

bool SharedSettings::AdvancedMode() const {
    return Read(&Values::advancedMode);
}

bool SharedSettings::DirectLinkFlag() const {
    return Read(&Values::directLinkFlag);
}

void SharedSettings::SetCurrentEndpoint(std::string endpoint) {
    Keep(&Values::currentEndpoint, std::move(endpoint));
}

bool SharedSettings::SetCookieSetting(std::string cookie) {
    // The store call must stay ahead of Keep, which moves the cookie's text away.
    const bool written = store_.Set(setting::kCookie, cookie);
    Keep(&Values::cookieSetting, std::move(cookie));
    return written;
}

bool SharedSettings::SetSubtitleMode(int mode) {
    const bool written = store_.Set(setting::kSubtitleMode, mode);
    Keep(&Values::subtitleMode, mode);
    return written;
}

bool SharedSettings::SetDefaultEndpoint(std::string endpoint) {
    if (!store_.Set(setting::kDefaultEndpoint, endpoint)) return false;
    Keep(&Values::defaultEndpoint, std::move(endpoint));
    return true;
}

void SharedSettings::SetAdvancedMode(bool on) {
    Keep(&Values::advancedMode, on);
}

}  // namespace ferrodot
