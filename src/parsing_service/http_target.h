#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace ferrodot::parsing {

// The path of a request target: everything before the first "?", exactly as sent.
std::string_view TargetPath(std::string_view target);
// The query of a request target: everything after the first "?"; "" when there is none. A
// raw cookie in it may hold any byte, so nothing else ends it.
std::string_view TargetQuery(std::string_view target);

// Whether a requested path is the served one, in a time that does not tell how much of a
// guessed path token was right.
bool SamePath(std::string_view requested, std::string_view served);

// A Content-Length value: decimal digits only; nullopt for anything else or an overflow.
std::optional<std::size_t> ContentLength(std::string_view value);

}  // namespace ferrodot::parsing
