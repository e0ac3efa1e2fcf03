#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferrodot {

// Texts whose lines are separated by CR LF. Splitting gives the pieces between separators in
// order: an empty piece between two separators is a line, a separator at the very end adds no
// empty last line, and an empty text has no lines. Line numbers count from 1.
std::vector<std::string_view> SplitLines(std::string_view text);

// 0 for an empty text, otherwise the number of LF characters plus one (so a text ending in
// CR LF counts an empty last line, which GetLine gives as "").
long long CountLines(std::string_view text);
// Line n; "" when there is no line n.
std::string GetLine(std::string_view text, long long n);
// The lines without line n, joined with CR LF and none after the last.
std::string DeleteLine(std::string_view text, long long n);
// The lines with line n replaced, joined with CR LF and none after the last. The text as it
// was when there is no line n.
std::string ReplaceLine(std::string_view text, long long n, std::string_view newLine);

}  // namespace ferrodot
