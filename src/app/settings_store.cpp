#include "app/settings_store.h"

#include <optional>
#include <utility>

#include "app/logger.h"
#include "net/text_encoding.h"
#include "os/atomic_file.h"
#include "os/file_stamp.h"
#include "os/own_file.h"

namespace ferrodot {
namespace {

// A value comes back through a 10,240-byte buffer, its last byte the terminating zero.
constexpr std::size_t kReadLimit = 10239;

// The file holds the log-in cookie: only its owner may read it.
constexpr unsigned kSettingsFileMode = 0600;

// Far above what any settings file holds; a larger "file" is something else (a device, a link
// to one) and is neither read nor replaced.
constexpr std::size_t kMaxSettingsBytes = 8u << 20;

// At most kReadLimit GBK bytes, cut before a character rather than inside one.
std::string LimitToReadBuffer(std::string_view utf8) {
    // No character takes more bytes in GBK than in UTF-8, so a short text needs no conversion.
    if (utf8.size() <= kReadLimit) return std::string(utf8);
    std::string local = Utf8ToLocal(utf8);
    if (local.size() <= kReadLimit) return std::string(utf8);
    std::size_t cut = 0;
    while (cut < local.size()) {
        const bool lead = static_cast<unsigned char>(local[cut]) >= 0x81 && cut + 1 < local.size();
        const std::size_t width = lead ? 2 : 1;
        if (cut + width > kReadLimit) break;
        cut += width;
    }
    local.resize(cut);
    return LocalToUtf8(local);
}

}  // namespace

SettingsStore::SettingsStore(std::string path, Logger* log) : log_(log), path_(std::move(path)) {}

void SettingsStore::SetPath(std::string path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
    loaded_ = false;
}

std::string SettingsStore::Path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

void SettingsStore::SetRunTimeDefault(const TextSetting& setting, std::string value) {
    std::lock_guard lock(mutex_);
    for (RunTimeDefault& known : runTimeDefaults_) {
        if (known.section == setting.section && known.key == setting.key) {
            known.value = std::move(value);
            return;
        }
    }
    runTimeDefaults_.push_back(
        {std::string(setting.section), std::string(setting.key), std::move(value)});
}

const IniDocument& SettingsStore::Current() const {
    if (path_.empty()) {
        document_ = IniDocument();
        return document_;
    }
    // Stamped before reading: a change in between makes the next read load the file again.
    FileStamp stamp = FileStampOf(path_);
    if (!loaded_ || stamp != stamp_) {
        const std::optional<std::string> content =
            stamp.exists ? TryReadOwnFile(path_, kMaxSettingsBytes) : std::string();
        refused_ = !content.has_value();
        document_ = IniDocument(content.value_or(std::string()));
        stamp_ = stamp;
        loaded_ = true;
    }
    return document_;
}

std::string SettingsStore::ReadIni(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
    std::optional<std::string> value;
    std::string refusedPath;
    {
        std::lock_guard lock(mutex_);
        value = Current().Find(section, key);
        if (refused_ && !refusalReported_) {
            refusalReported_ = true;
            refusedPath = path_;
        }
    }
    // Logged outside the lock, so a log line never holds up a reader of the settings.
    if (!refusedPath.empty() && log_ != nullptr)
        log_->WriteLog(
            "配置文件 " + refusedPath + " 不是普通文件或过大，未读取也不会改写，使用默认设置",
            LogLevel::Warn);
    return LimitToReadBuffer(value ? std::string_view(*value) : defaultValue);
}

bool SettingsStore::ReadIniFlag(std::string_view section, std::string_view key,
                                bool defaultValue) const {
    return ReadFlag(ReadIni(section, key, FlagText(defaultValue)));
}

bool SettingsStore::WriteIni(std::string_view section, std::string_view key,
                             std::string_view value) {
    bool written = false;
    bool report = false;
    std::string path;
    {
        std::lock_guard lock(mutex_);
        written = WriteLocked(section, key, value);
        report = !written && !lastWriteFailed_;
        lastWriteFailed_ = !written;
        if (report) path = path_;
    }
    // Logged outside the lock, so a log line never holds up a reader of the settings.
    if (report && log_ != nullptr)
        log_->WriteLog("配置文件 " + path + " 无法写入，设置的更改不会被保存", LogLevel::Warn);
    return written;
}

bool SettingsStore::WriteLocked(std::string_view section, std::string_view key,
                                std::string_view value) {
    if (path_.empty()) return false;
    // A file that is there but cannot be read must not be replaced by this one value alone.
    const std::optional<std::string> content = TryReadOwnFile(path_, kMaxSettingsBytes);
    if (!content) return false;
    IniDocument document(*content);
    document.Set(section, key, value);
    if (!WriteFileAtomically(path_, document.Bytes(), kSettingsFileMode)) return false;
    document_ = std::move(document);
    stamp_ = FileStampOf(path_);
    loaded_ = true;
    return true;
}

std::string SettingsStore::Get(const TextSetting& setting) const {
    std::optional<std::string> value;
    {
        std::lock_guard lock(mutex_);
        value = Current().Find(setting.section, setting.key);
        for (std::size_t i = 0; !value && i < runTimeDefaults_.size(); ++i) {
            const RunTimeDefault& known = runTimeDefaults_[i];
            if (known.section == setting.section && known.key == setting.key) value = known.value;
        }
    }
    return LimitToReadBuffer(value ? std::string_view(*value) : setting.defaultValue);
}

bool SettingsStore::Get(const FlagSetting& setting) const {
    return ReadIniFlag(setting.section, setting.key, setting.defaultValue);
}

std::int64_t SettingsStore::Get(const NumberSetting& setting) const {
    return LeadingNumber(
        ReadIni(setting.section, setting.key, std::to_string(setting.defaultValue)));
}

bool SettingsStore::Set(const TextSetting& setting, std::string_view value) {
    return WriteIni(setting.section, setting.key, value);
}

bool SettingsStore::Set(const FlagSetting& setting, bool value) {
    return WriteIni(setting.section, setting.key, FlagText(value));
}

bool SettingsStore::Set(const NumberSetting& setting, std::int64_t value) {
    return WriteIni(setting.section, setting.key, std::to_string(value));
}

}  // namespace ferrodot
