#include "app/main_options.h"

#include <cctype>
#include <optional>
#include <utility>

#include "app/quality_items.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"

namespace ferrodot {

namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

// The first entry beginning with `stored`, as the box selects it.
template <typename Entries, typename TextOf>
auto FirstStartingWith(const Entries& entries, std::string_view stored, TextOf textOf)
    -> std::optional<typename Entries::value_type> {
    for (const auto& entry : entries) {
        if (StartsWithIgnoringCase(textOf(entry), stored)) return entry;
    }
    return std::nullopt;
}

QualityItem QualityOf(std::string_view stored) {
    const auto text = [](const QualityItem& item) { return std::string_view(item.text); };
    if (auto item = FirstStartingWith(kQualityItems, stored, text)) return *item;
    return *FirstStartingWith(kQualityItems, setting::kQuality.defaultValue, text);
}

std::string_view OutputFormatOf(std::string_view stored) {
    const auto text = [](std::string_view format) { return format; };
    if (auto format = FirstStartingWith(kOutputFormats, stored, text)) return *format;
    return setting::kOutputFormat.defaultValue;
}

}  // namespace

MainOptions::MainOptions(SettingsStore& store) : store_(store) {
    Load();
}

void MainOptions::Load() {
    MainOptionValues loaded;
    loaded.saveFolder = store_.Get(setting::kSaveFolder);
    const QualityItem quality = QualityOf(store_.Get(setting::kQuality));
    loaded.qualityText = quality.text;
    loaded.qualityValue = quality.value;
    loaded.outputFormat = OutputFormatOf(store_.Get(setting::kOutputFormat));
    loaded.concurrentTasksText = store_.Get(setting::kConcurrentTasks);
    loaded.autoTitle = store_.Get(setting::kAutoTitle);
    loaded.autoFolder = store_.Get(setting::kAutoFolder);

    std::lock_guard lock(mutex_);
    loaded.autoExit = values_.autoExit;
    values_ = std::move(loaded);
}

void MainOptions::Save() {
    store_.Set(setting::kSaveFolder, Get().saveFolder);
}

MainOptionValues MainOptions::Get() const {
    std::lock_guard lock(mutex_);
    return values_;
}

void MainOptions::SetSaveFolder(std::string folder) {
    Keep(&MainOptionValues::saveFolder, std::move(folder));
}

void MainOptions::SetQuality(std::string_view text) {
    for (const QualityItem& item : kQualityItems) {
        if (text != item.text) continue;
        store_.Set(setting::kQuality, text);
        std::lock_guard lock(mutex_);
        values_.qualityText = item.text;
        values_.qualityValue = item.value;
        return;
    }
}

void MainOptions::SetOutputFormat(std::string format) {
    store_.Set(setting::kOutputFormat, format);
    Keep(&MainOptionValues::outputFormat, std::move(format));
}

void MainOptions::SetConcurrentTasks(std::string text) {
    store_.Set(setting::kConcurrentTasks, text);
    Keep(&MainOptionValues::concurrentTasksText, std::move(text));
}

void MainOptions::SetAutoTitle(bool on) {
    store_.Set(setting::kAutoTitle, on);
    Keep(&MainOptionValues::autoTitle, on);
}

void MainOptions::SetAutoFolder(bool on) {
    store_.Set(setting::kAutoFolder, on);
    Keep(&MainOptionValues::autoFolder, on);
}

void MainOptions::SetAutoExit(bool on) {
    Keep(&MainOptionValues::autoExit, on);
}

}  // namespace ferrodot
