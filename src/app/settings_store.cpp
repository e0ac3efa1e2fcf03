#include "app/settings_store.h"

#include <optional>
#include <utility>
#include <vector>

#include "net/ascii_text.h"
#include "net/atomic_file.h"
#include "net/text_encoding.h"

namespace ferrodot {
namespace {

// A value comes back through a 10,240-byte buffer, its last byte the terminating zero.
constexpr std::size_t kReadLimit = 10239;

// The file holds the log-in cookie: only its owner may read it.
constexpr unsigned kSettingsFileMode = 0600;

// One line of the file: its bytes as on disk (GBK) and the line end that followed it.
struct RawLine {
    std::string bytes;
    std::string ending;
};

std::vector<RawLine> SplitLines(const std::string& content) {
    std::vector<RawLine> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t lf = content.find('\n', start);
        if (lf == std::string::npos) {
            lines.push_back({content.substr(start), ""});
            break;
        }
        const bool crlf = lf > start && content[lf - 1] == '\r';
        const std::size_t end = crlf ? lf - 1 : lf;
        lines.push_back({content.substr(start, end - start), crlf ? "\r\n" : "\n"});
        start = lf + 1;
    }
    return lines;
}

// A lone CR may end a line of a file whose other lines end in CR LF.
constexpr std::string_view kBlanks = " \t\r";

// What a line means, read as UTF-8. GBK trail bytes may look like "[" or "]", so lines are
// converted before they are parsed.
struct ParsedLine {
    enum Kind { Blank, Other, Section, Entry } kind = Blank;
    std::string name;   // section name or key
    std::string value;  // entries only
};

ParsedLine Parse(const std::string& gbkLine) {
    const std::string text = LocalToUtf8(gbkLine);
    const std::string_view line = Trim(text, kBlanks);
    ParsedLine parsed;
    if (line.empty()) return parsed;
    parsed.kind = ParsedLine::Other;
    if (line.front() == ';') return parsed;
    if (line.front() == '[') {
        const std::size_t close = line.find(']');
        if (close == std::string_view::npos) return parsed;
        parsed.kind = ParsedLine::Section;
        parsed.name = std::string(Trim(line.substr(1, close - 1), kBlanks));
        return parsed;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return parsed;
    parsed.kind = ParsedLine::Entry;
    parsed.name = std::string(Trim(line.substr(0, equals), kBlanks));
    parsed.value = std::string(Trim(line.substr(equals + 1), kBlanks));
    return parsed;
}

// Where a section and a key are in the file.
struct Location {
    bool sectionFound = false;
    std::size_t lastLineOfSection = 0;  // the section line or its last line that is not blank
    bool keyFound = false;
    std::size_t keyLine = 0;
    std::string value;
};

Location Find(const std::vector<RawLine>& lines, std::string_view section, std::string_view key) {
    Location at;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = Parse(lines[i].bytes);
        if (parsed.kind == ParsedLine::Section) {
            if (at.sectionFound) break;  // only the first section of that name counts
            inside = EqualsNoCase(parsed.name, section);
            if (inside) {
                at.sectionFound = true;
                at.lastLineOfSection = i;
            }
        } else if (inside && parsed.kind != ParsedLine::Blank) {
            at.lastLineOfSection = i;
            if (parsed.kind == ParsedLine::Entry && EqualsNoCase(parsed.name, key)) {
                at.keyFound = true;
                at.keyLine = i;
                at.value = parsed.value;
                break;
            }
        }
    }
    return at;
}

// A value in matching quotes comes back without them.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    return value;
}

// At most kReadLimit GBK bytes, cut before a character rather than inside one.
std::string LimitToReadBuffer(std::string_view utf8) {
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

// A line break inside a value would turn the rest of it into lines of their own.
std::string SingleLine(std::string_view value) {
    std::string text(value);
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

std::string Join(const std::vector<RawLine>& lines) {
    std::string content;
    for (const RawLine& line : lines) {
        content += line.bytes;
        content += line.ending;
    }
    return content;
}

}  // namespace

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

void SettingsStore::SetPath(std::string path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
}

std::string SettingsStore::Path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

std::string SettingsStore::ReadIni(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
    std::string content;
    {
        std::lock_guard lock(mutex_);
        if (!path_.empty()) content = ReadWholeFile(path_);
    }
    const Location at = Find(SplitLines(content), section, key);
    if (!at.keyFound) return LimitToReadBuffer(defaultValue);
    return LimitToReadBuffer(Unquote(at.value));
}

bool SettingsStore::ReadIniFlag(std::string_view section, std::string_view key,
                                bool defaultValue) const {
    return ReadFlag(ReadIni(section, key, FlagText(defaultValue)));
}

bool SettingsStore::WriteIni(std::string_view section, std::string_view key,
                             std::string_view value) {
    std::lock_guard lock(mutex_);
    if (path_.empty()) return false;
    // A file that is there but cannot be read must not be replaced by this one value alone.
    const std::optional<std::string> content = TryReadWholeFile(path_);
    if (!content) return false;
    std::vector<RawLine> lines = SplitLines(*content);
    const Location at = Find(lines, section, key);
    const std::string entry = Utf8ToLocal(std::string(key) + "=" + SingleLine(value));
    if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = "\r\n";
    if (at.keyFound) {
        lines[at.keyLine].bytes = entry;
    } else if (at.sectionFound) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at.lastLineOfSection) + 1,
                     RawLine{entry, "\r\n"});
    } else {
        lines.push_back({Utf8ToLocal("[" + std::string(section) + "]"), "\r\n"});
        lines.push_back({entry, "\r\n"});
    }
    return WriteFileAtomically(path_, Join(lines), kSettingsFileMode);
}

}  // namespace ferrodot
