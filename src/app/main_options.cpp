/*
 * Keeps the main options in memory beside the settings store. Load reads the store, maps the
 * stored quality and format onto entries of the fixed lists and swaps the result in under the
 * mutex; Get returns a copy taken under that mutex. Most setters write to the store at once, while
 * the save folder is written by Save.
 */
#include "app/main_options.h"

#include <utility>

#include "app/quality_items.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "net/ascii_text.h"

namespace ferrodot {

namespace {

// As the boxes select a stored text: the first entry beginning with it, ignoring case, else the
// catalogue's default.
const QualityItem* QualityStartingWith(std::string_view stored) {
    for (const QualityItem& item : kQualityItems) {
        if (StartsWithNoCase(item.text, stored)) return &item;
    }
    return nullptr;
}

QualityItem QualityOf(std::string_view stored) {
    const QualityItem* item = QualityStartingWith(stored);
    // The catalogue's default must itself begin an entry of kQualityItems, because the second
    // lookup is dereferenced without a test.
    return item != nullptr ? *item : *QualityStartingWith(setting::kQuality.defaultValue);
}

std::string_view OutputFormatOf(std::string_view stored) {
    for (std::string_view format : kOutputFormats) {
        if (StartsWithNoCase(format, stored)) return format;
    }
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
    // autoExit is not read from the store, so a reload carries it over. Reading it under the same
    // lock as the swap keeps a change made by another thread during the reads above.
    loaded.autoExit = values_.autoExit;
    values_ = std::move(loaded);
}

void MainOptions::Save() {
    // Get returns a copy and releases the mutex, so the store is not called with it held.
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
        // Unlike loading, setting needs the exact text; an unknown one changes neither the store
        // nor the values.
        if (text != item.text) continue;
        store_.Set(setting::kQuality, text);
        // Text and value change under one lock, so Get never returns the text of one quality with
        // the value of another.
        std::lock_guard lock(mutex_);
        values_.qualityText = item.text;
        values_.qualityValue = item.value;
        return;
    }
}

void MainOptions::SetOutputFormat(std::string format) {
    // The store is written first because the next line moves `format` away.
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
