#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrodot {

// The text of an INI file kept line by line as its bytes are on disk (GBK), each line parsed
// once. Sections, keys and values are UTF-8 in the API; ASCII letters in names ignore case.
// Lines it does not understand (comments, stray bytes) come back out unchanged.
class IniDocument {
  public:
    IniDocument() = default;
    explicit IniDocument(const std::string& bytes);

    // The value of the key in the first section of that name, blanks and matching quotes
    // around it removed; nothing when the section or the key is missing.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    // Changes the key's line, or adds one after the section's last line that is not blank, or
    // adds the section at the end. Line breaks in the value become blanks.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // The whole file as it goes to disk; new lines end in CR LF.
    std::string Bytes() const;

  private:
    struct Line {
        enum Kind { Blank, Other, Section, Entry };
        Line(std::string bytes, std::string ending);

        std::string bytes;   // as on disk, without the line end
        std::string ending;  // "\r\n", "\n" or "" for a last line without one
        Kind kind = Blank;
        std::string name;   // section name or key
        std::string value;  // entries only
    };

    // Where a section and a key are.
    struct Location {
        bool sectionFound = false;
        std::size_t lastLineOfSection = 0;  // the section line or its last line that is not blank
        bool keyFound = false;
        std::size_t keyLine = 0;
    };
    Location Locate(std::string_view section, std::string_view key) const;

    std::vector<Line> lines_;
};

}  // namespace ferrodot
