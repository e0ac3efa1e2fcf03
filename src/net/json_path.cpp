/*
 * Turns a member-access path into a list of steps in one pass from left to right. ParseJsonPath
 * looks at the character at the current position and picks ReadName or ReadBracket, which moves
 * that shared position past what it took. The first step that cannot be read makes the whole path
 * fail, so a partial list never comes out.
 */
#include "net/json_path.h"

namespace ferrodot {
namespace {

bool IsNameChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || byte >= 0x80;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads an identifier at `pos`; false when there is none.
bool ReadName(std::string_view path, size_t& pos, JsonPathStep& step) {
    const size_t start = pos;
    if (pos >= path.size() || IsDigit(path[pos]) || !IsNameChar(path[pos])) return false;
    while (pos < path.size() && IsNameChar(path[pos])) ++pos;
    step.name = std::string(path.substr(start, pos - start));
    return true;
}

// Reads "[digits]" or "['text']" / "[\"text\"]" at `pos` (which is at the "[").
bool ReadBracket(std::string_view path, size_t& pos, JsonPathStep& step) {
    ++pos;
    if (pos >= path.size()) return false;
    const char quote = path[pos];
    if (quote == '\'' || quote == '"') {
        ++pos;
        std::string name;
        while (pos < path.size() && path[pos] != quote) {
            // The character after a backslash is taken as it is: \' does not end the name, and \n
            // gives the letter n. A backslash with nothing after it fails.
            if (path[pos] == '\\') {
                if (++pos >= path.size()) return false;
            }
            name += path[pos++];
        }
        // The loop ended at the closing quote or at the end of the text; the quote and a "]" right
        // behind it must both be there.
        if (pos + 1 >= path.size() || path[pos + 1] != ']') return false;
        pos += 2;
        step.name = std::move(name);
        return true;
    }
    const size_t start = pos;
    unsigned long long index = 0;
    while (pos < path.size() && IsDigit(path[pos])) {
        // With at most 18 digits, leading zeros included, the index stays below 10^18 and cannot
        // overflow.
        if (pos - start >= 18) return false;  // far beyond any array
        index = index * 10 + static_cast<unsigned>(path[pos] - '0');
        ++pos;
    }
    if (pos == start || pos >= path.size() || path[pos] != ']') return false;
    ++pos;
    step.isIndex = true;
    step.index = index;
    return true;
}

}  // namespace

std::optional<std::vector<JsonPathStep>> ParseJsonPath(std::string_view path) {
    std::vector<JsonPathStep> steps;
    size_t pos = 0;
    while (pos < path.size()) {
        JsonPathStep step;
        // Stays false when no branch fits, as for the "b" in "[0]b": a name without a dot is taken
        // only as the first step.
        bool ok = false;
        if (path[pos] == '[') {
            ok = ReadBracket(path, pos, step);
        } else if (steps.empty()) {
            ok = ReadName(path, pos, step);
        } else if (path[pos] == '.') {
            ++pos;
            ok = ReadName(path, pos, step);
        }
        if (!ok) return std::nullopt;
        steps.push_back(std::move(step));
    }
    return steps;
}

}  // namespace ferrodot
