#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/ini_document.h"
#include "app/settings_catalogue.h"
#include "os/file_stamp.h"

namespace ferrodot {

class Logger;

// ferrodot.ini, GBK on disk. Sections, keys and values are UTF-8 in the API. Safe to call from
// any thread.
//
// Reads come from memory: the file is read on first use and again only when it is found
// changed on disk (another inode, size or time stamp; one stat per read), so a hand edit while
// the program runs is still seen. Each change is written at once, one value at a time: the
// file is read afresh, the one line changed and the whole file rewritten, so a hand edit of
// another key is never overwritten. A write that fails is logged, once until a write succeeds
// again: a folder that cannot be written fills no log.
class SettingsStore {
  public:
    explicit SettingsStore(std::string path = {}, Logger* log = nullptr);

    void SetPath(std::string path);
    std::string Path() const;
    // The default of a key that only the running program knows (the save folder, the built-in
    // endpoint); the catalogue's own default until this is called.
    void SetRunTimeDefault(const TextSetting& setting, std::string value);

    // The catalogue's keys (app/settings_catalogue.h), typed. A missing file, section or key
    // gives the key's default.
    std::string Get(const TextSetting& setting) const;
    bool Get(const FlagSetting& setting) const;
    std::int64_t Get(const NumberSetting& setting) const;
    // False when the file could not be written; the value in memory then stays as it was.
    bool Set(const TextSetting& setting, std::string_view value);
    bool Set(const FlagSetting& setting, bool value);
    bool Set(const NumberSetting& setting, std::int64_t value);
    bool Set(const FlagSetting&, const char*) = delete;  // a flag takes a bool, not a text

    // Any section and key as text. A missing one gives `defaultValue`; at most 10,239 bytes
    // (GBK) come back.
    [[nodiscard]] std::string ReadIni(std::string_view section, std::string_view key,
                                      std::string_view defaultValue) const;
    [[nodiscard]] bool ReadIniFlag(std::string_view section, std::string_view key,
                                   bool defaultValue) const;
    // Writes the whole file anew (temporary file, then rename), readable by its owner only
    // (mode 0600); false when that fails.
    bool WriteIni(std::string_view section, std::string_view key, std::string_view value);

  private:
    // A default that only the running program knows (the save folder, the built-in endpoint).
    struct RunTimeDefault {
        std::string section, key, value;
    };

    // The document as the file now is; called with the lock held.
    const IniDocument& Current() const;
    // Called with the lock held; false when the file could not be written.
    bool WriteLocked(std::string_view section, std::string_view key, std::string_view value);

    Logger* const log_;
    mutable std::mutex mutex_;
    std::string path_;
    std::vector<RunTimeDefault> runTimeDefaults_;
    bool lastWriteFailed_ = false;
    mutable bool loaded_ = false;
    // The file is there but is not one to read or replace (a link, a FIFO, a device, too large).
    mutable bool refused_ = false;
    mutable bool refusalReported_ = false;
    mutable FileStamp stamp_;
    mutable IniDocument document_;
};

// Only the exact text "真" is true.
[[nodiscard]] bool ReadFlag(std::string_view text);
// "真" or "假".
const char* FlagText(bool value);
// The leading decimal number of a text ("12abc" -> 12, "x" -> 0, "-3" -> -3).
std::int64_t LeadingNumber(std::string_view text);

// The per-user value "autoTask" (the advanced-mode switch), kept outside the program folder.
class UserValueStore {
  public:
    virtual ~UserValueStore() = default;
    virtual std::uint32_t ReadAutoTask() const = 0;  // 0 when missing
    virtual void WriteAutoTask(std::uint32_t value) = 0;
};

}  // namespace ferrodot
