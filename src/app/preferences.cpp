/*
 * Keeps the program's settings in two layers: the store, which reads and writes the file, and
 * values_, a typed copy in memory that worker threads read under mutex_. Load fills the copy, the
 * setters change the copy, the store or both, and Save writes the values whose setters leave the
 * store alone. Each change ends in Tell, which runs after mutex_ is released, because a listener
 * may call a getter that takes that same non-recursive lock. The generic Get and Set bypass the
 * copy and go straight to the store.
 */
#include "app/preferences.h"

#include "app/quality_items.h"
#include "app/settings_store.h"
#include "net/ascii_text.h"

namespace ferrodot {

namespace {

// As the boxes select a stored text: the first entry beginning with it, ignoring case, else the
// catalogue's default.
const QualityItem* QualityStartingWith(std::string_view stored) {
    // Box order decides between several matches: a stored "720" gives "720P", which stands before
    // "720P60", while "1080P+" skips "1080P" because the entry must begin with the whole stored
    // text.
    for (const QualityItem& item : kQualityItems) {
        if (StartsWithNoCase(item.text, stored)) return &item;
    }
    return nullptr;
}

QualityItem QualityOf(std::string_view stored) {
    const QualityItem* item = QualityStartingWith(stored);
    // The second lookup is dereferenced unchecked, so the catalogue's default quality must begin
    // some entry of kQualityItems; keep this in mind when changing either.
    return item != nullptr ? *item : *QualityStartingWith(setting::kQuality.defaultValue);
}

// The result views a constant, never `stored`, so it stays valid after the caller's text is gone.
std::string_view OutputFormatOf(std::string_view stored) {
    for (std::string_view format : kOutputFormats) {
        if (StartsWithNoCase(format, stored)) return format;
    }
    return setting::kOutputFormat.defaultValue;
}

}  // namespace

Preferences::Preferences(SettingsStore& store, UserValueStore& userValues)
    : store_(store), userValues_(userValues) {
    Load();
}

void Preferences::Load() {
    // Everything is read into a local first, so mutex_ isn't held during store reads and other
    // threads see either the old set or the whole new one.
    Values loaded;
    MainOptionValues& options = loaded.options;
    options.saveFolder = store_.Get(setting::kSaveFolder);
    const QualityItem quality = QualityOf(store_.Get(setting::kQuality));
    options.qualityText = quality.text;
    options.qualityValue = quality.value;
    options.outputFormat = OutputFormatOf(store_.Get(setting::kOutputFormat));
    options.concurrentTasksText = store_.Get(setting::kConcurrentTasks);
    options.concurrentTasks = LeadingNumber(options.concurrentTasksText);
    options.autoTitle = store_.Get(setting::kAutoTitle);
    options.autoFolder = store_.Get(setting::kAutoFolder);

    loaded.directLinkFlag = store_.Get(setting::kDirectLink);
    const std::int64_t mode = store_.Get(setting::kSubtitleMode);
    // The range is checked on the 64-bit number before narrowing, so a huge stored value can't
    // wrap into 0 to 3; 4 and -1 both become 0.
    loaded.subtitleMode = mode >= 0 && mode <= 3 ? static_cast<int>(mode) : 0;
    loaded.minFileSize = store_.Get(setting::kMinFileSize);
    loaded.advancedMode = userValues_.ReadAutoTask() != 0;
    loaded.cookieSetting = store_.Get(setting::kCookie);
    loaded.defaultEndpoint = store_.Get(setting::kDefaultEndpoint);

    std::lock_guard lock(mutex_);
    // These two values don't come from the store, so they are carried over before values_ is
    // replaced; without this a later Load would reset them.
    options.autoExit = values_.options.autoExit;
    loaded.currentEndpoint = std::move(values_.currentEndpoint);
    values_ = std::move(loaded);
}

void Preferences::Save() {
    Values saved;
    {
        // Only the copy is made under the lock; the writes below then don't hold up threads that
        // read options.
        std::lock_guard lock(mutex_);
        saved = values_;
    }
    store_.Set(setting::kSaveFolder, saved.options.saveFolder);
    store_.Set(setting::kDirectLink, saved.directLinkFlag);
    store_.Set(setting::kMinFileSize, saved.minFileSize);
    userValues_.WriteAutoTask(saved.advancedMode ? 1 : 0);
}

std::string Preferences::Get(const TextSetting& setting) const {
    return store_.Get(setting);
}

bool Preferences::Get(const FlagSetting& setting) const {
    return store_.Get(setting);
}

std::int64_t Preferences::Get(const NumberSetting& setting) const {
    return store_.Get(setting);
}

// Touches the store only: values_ keeps its copy, so Options() and the other cached getters would
// not see a change made here until the next Load.
bool Preferences::Set(const TextSetting& setting, std::string_view value) {
    if (!store_.Set(setting, value)) return false;
    Tell(KeyOf(setting));
    return true;
}

bool Preferences::Set(const FlagSetting& setting, bool value) {
    if (!store_.Set(setting, value)) return false;
    Tell(KeyOf(setting));
    return true;
}

bool Preferences::Set(const NumberSetting& setting, std::int64_t value) {
    if (!store_.Set(setting, value)) return false;
    Tell(KeyOf(setting));
    return true;
}

MainOptionValues Preferences::Options() const {
    return Read(&Values::options);
}

// The store isn't written here, so Get(setting::kSaveFolder) doesn't show the new folder until
// Save has run.
void Preferences::SetSaveFolder(std::string folder) {
    KeepOption(&MainOptionValues::saveFolder, std::move(folder), KeyOf(setting::kSaveFolder));
}

void Preferences::SetQuality(std::string_view text) {
    for (const QualityItem& item : kQualityItems) {
        // Only an exact match counts here, unlike the prefix match in Load.
        if (text != item.text) continue;
        store_.Set(setting::kQuality, text);
        {
            // Text and code change under one lock, so a reader never gets the text of one entry
            // with the code of another.
            std::lock_guard lock(mutex_);
            values_.options.qualityText = item.text;
            values_.options.qualityValue = item.value;
        }
        Tell(KeyOf(setting::kQuality));
        return;
    }
}

void Preferences::SetOutputFormat(std::string format) {
    // The store is written first because KeepOption moves the text away.
    store_.Set(setting::kOutputFormat, format);
    KeepOption(&MainOptionValues::outputFormat, std::move(format), KeyOf(setting::kOutputFormat));
}

void Preferences::SetConcurrentTasks(std::string text) {
    store_.Set(setting::kConcurrentTasks, text);
    {
        std::lock_guard lock(mutex_);
        // The number has to be read before the next line moves the text; "12abc" gives 12 and the
        // text is kept as typed.
        values_.options.concurrentTasks = LeadingNumber(text);
        values_.options.concurrentTasksText = std::move(text);
    }
    Tell(KeyOf(setting::kConcurrentTasks));
}

void Preferences::SetAutoTitle(bool on) {
    store_.Set(setting::kAutoTitle, on);
    KeepOption(&MainOptionValues::autoTitle, on, KeyOf(setting::kAutoTitle));
}

void Preferences::SetAutoFolder(bool on) {
    store_.Set(setting::kAutoFolder, on);
    KeepOption(&MainOptionValues::autoFolder, on, KeyOf(setting::kAutoFolder));
}

void Preferences::SetAutoExit(bool on) {
    KeepOption(&MainOptionValues::autoExit, on, kAutoExitKey);
}

std::string Preferences::CurrentEndpoint() const {
    return Read(&Values::currentEndpoint);
}

void Preferences::ChooseEndpoint(std::int64_t index, std::string address) {
    // The index goes to the store and the address to memory only; Load doesn't turn the index back
    // into an address.
    store_.Set(setting::kCurrentEndpoint, index);
    Keep(&Values::currentEndpoint, std::move(address), KeyOf(setting::kCurrentEndpoint));
}

void Preferences::UseEndpoint(std::string address) {
    // Listeners get the same key as from ChooseEndpoint, though the stored index is unchanged; the
    // address in use is read with CurrentEndpoint.
    Keep(&Values::currentEndpoint, std::move(address), KeyOf(setting::kCurrentEndpoint));
}

std::string Preferences::DefaultEndpoint() const {
    return Read(&Values::defaultEndpoint);
}

std::string Preferences::CookieSetting() const {
    return Read(&Values::cookieSetting);
}

int Preferences::SubtitleMode() const {
    return Read(&Values::subtitleMode);
}

std::int64_t Preferences::MinFileSize() const {
    return Read(&Values::minFileSize);
}

bool Preferences::AdvancedMode() const {
    return Read(&Values::advancedMode);
}

bool Preferences::DirectLinkFlag() const {
    return Read(&Values::directLinkFlag);
}

bool Preferences::SetCookieSetting(std::string cookie) {
    // The result is held back until the value is kept and told, so a failed write doesn't stop the
    // change for this run.
    const bool written = store_.Set(setting::kCookie, cookie);
    Keep(&Values::cookieSetting, std::move(cookie), KeyOf(setting::kCookie));
    return written;
}

bool Preferences::SetSubtitleMode(int mode) {
    const bool written = store_.Set(setting::kSubtitleMode, mode);
    Keep(&Values::subtitleMode, mode, KeyOf(setting::kSubtitleMode));
    return written;
}

bool Preferences::SetDefaultEndpoint(std::string endpoint) {
    // Returning before Keep leaves the old address in memory and the listeners untold when the
    // write fails.
    if (!store_.Set(setting::kDefaultEndpoint, endpoint)) return false;
    Keep(&Values::defaultEndpoint, std::move(endpoint), KeyOf(setting::kDefaultEndpoint));
    return true;
}

void Preferences::SetAdvancedMode(bool on) {
    Keep(&Values::advancedMode, on, kAdvancedModeKey);
}

int Preferences::Subscribe(Listener listener) {
    std::lock_guard lock(listenersMutex_);
    // Ids count up and aren't reused, so an old id can't remove a later listener.
    const int id = nextListenerId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void Preferences::Unsubscribe(int id) {
    std::lock_guard lock(listenersMutex_);
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void Preferences::Tell(const SettingKey& key) {
    // Held through the whole loop, so changes made on different threads are told one after
    // another. A listener must therefore not wait for another thread that is itself changing a
    // setting: that thread would be waiting here.
    std::lock_guard lock(listenersMutex_);
    // A copy: a listener may subscribe or unsubscribe while it is told.
    const std::vector<std::pair<int, Listener>> listeners = listeners_;
    // A listener that changes a setting starts a nested telling, which finishes before the outer
    // one goes on to the next listener.
    for (const auto& [id, listener] : listeners) listener(key);
}

}  // namespace ferrodot
