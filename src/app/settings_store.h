#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace ferrodot {

// ferrodot.ini: one value per call, read from and written to the file at once, GBK on disk.
// Sections, keys and values are UTF-8 in the API. Safe to call from any thread.
class SettingsStore {
  public:
    explicit SettingsStore(std::string path = {});

    void SetPath(std::string path);
    std::string Path() const;

    // A missing file, section or key gives `defaultValue`; at most 10,239 bytes (GBK) come back.
    std::string ReadIni(std::string_view section, std::string_view key,
                        std::string_view defaultValue) const;
    bool ReadIniFlag(std::string_view section, std::string_view key, bool defaultValue) const;
    // Writes the whole file anew (temporary file, then rename), readable by its owner only
    // (mode 0600); false when that fails.
    bool WriteIni(std::string_view section, std::string_view key, std::string_view value);

  private:
    mutable std::mutex mutex_;
    std::string path_;
};

// Only the exact text "真" is true.
bool ReadFlag(std::string_view text);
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
