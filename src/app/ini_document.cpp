/*
 * Splits a file into lines that keep their own bytes and line end, and parses a UTF-8 copy of
 * each. Find and Set both go through Locate, so they agree on which line holds a key. Bytes joins
 * the stored bytes and endings, not the parsed fields, so a document that was read and not changed
 * comes out byte for byte the same.
 */
#include "app/ini_document.h"

#include <utility>

#include "net/ascii_text.h"
#include "net/text_encoding.h"

namespace ferrodot {
namespace {

// A lone CR may end a line of a file whose other lines end in CR LF.
constexpr std::string_view kBlanks = " \t\r";

// A value in matching quotes comes back without them.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    return value;
}

// A line break inside a value would turn the rest of it into lines of their own.
std::string SingleLine(std::string_view value) {
    std::string text(value);
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

}  // namespace

// GBK trail bytes may look like "[" or "]", so a line is converted before it is parsed.
IniDocument::Line::Line(std::string lineBytes, std::string lineEnding)
    : bytes(std::move(lineBytes)), ending(std::move(lineEnding)) {
    const std::string text = LocalToUtf8(bytes);
    const std::string_view line = Trim(text, kBlanks);
    if (line.empty()) return;
    kind = Other;
    if (line.front() == ';') return;
    if (line.front() == '[') {
        const std::size_t close = line.find(']');
        // A "[" without "]" stays Other, so it neither starts a section nor ends the current one.
        if (close == std::string_view::npos) return;
        kind = Section;
        name = std::string(Trim(line.substr(1, close - 1), kBlanks));
        return;
    }
    // The first "=" divides the line: "a=b=c" is key "a" with value "b=c".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    kind = Entry;
    // Name and value are copied because `line` is a view into `text`, which ends with this
    // constructor.
    name = std::string(Trim(line.substr(0, equals), kBlanks));
    value = std::string(Trim(line.substr(equals + 1), kBlanks));
}

IniDocument::IniDocument(const std::string& bytes) {
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t lf = bytes.find('\n', start);
        if (lf == std::string::npos) {
            lines_.emplace_back(bytes.substr(start), "");
            break;
        }
        // The lf > start test keeps the look back inside this line; for an empty first line, lf -
        // 1 would wrap around.
        const bool crlf = lf > start && bytes[lf - 1] == '\r';
        const std::size_t end = crlf ? lf - 1 : lf;
        lines_.emplace_back(bytes.substr(start, end - start), crlf ? "\r\n" : "\n");
        start = lf + 1;
    }
}

IniDocument::Location IniDocument::Locate(std::string_view section, std::string_view key) const {
    Location at;
    bool inside = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.kind == Line::Section) {
            if (at.sectionFound) break;  // only the first section of that name counts
            inside = EqualsNoCase(line.name, section);
            if (inside) {
                at.sectionFound = true;
                at.lastLineOfSection = i;
            }
        } else if (inside && line.kind != Line::Blank) {
            // Blank lines do not move this mark. With [a], x=1, a blank line and [b] at 0 to 3, it
            // stays at 1 and a new key goes in at 2, before the blank line.
            at.lastLineOfSection = i;
            if (line.kind == Line::Entry && EqualsNoCase(line.name, key)) {
                at.keyFound = true;
                at.keyLine = i;
                break;
            }
        }
    }
    return at;
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const {
    const Location at = Locate(section, key);
    if (!at.keyFound) return std::nullopt;
    // Quotes are removed only on reading; the stored line keeps them.
    return std::string(Unquote(lines_[at.keyLine].value));
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    const Location at = Locate(section, key);
    // Building a Line from the converted bytes parses them again, so the name and value that
    // Locate and Find use match what goes to disk.
    Line entry(Utf8ToLocal(std::string(key) + "=" + SingleLine(value)), "\r\n");
    // A last line without an end must get one before anything is added, or the new line would run
    // on from it.
    if (!lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = "\r\n";
    if (at.keyFound) {
        // A replaced line keeps the line end it had, so a file with LF ends is not mixed by a
        // change.
        entry.ending = lines_[at.keyLine].ending;
        lines_[at.keyLine] = std::move(entry);
    } else if (at.sectionFound) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at.lastLineOfSection) + 1,
                      std::move(entry));
    } else {
        lines_.emplace_back(Utf8ToLocal("[" + std::string(section) + "]"), "\r\n");
        lines_.push_back(std::move(entry));
    }
}

std::string IniDocument::Bytes() const {
    std::string content;
    for (const Line& line : lines_) {
        content += line.bytes;
        content += line.ending;
    }
    return content;
}

}  // namespace ferrodot
