#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ferrodot::site {

using Json = nlohmann::json;

// Deeper answers are refused before parsing, so a hostile one cannot exhaust the stack.
inline constexpr int kMaxJsonDepth = 64;

// The parsed answer; nullopt for text that is not JSON or nests deeper than kMaxJsonDepth.
[[nodiscard]] std::optional<Json> ParseSiteJson(std::string_view text);

// The member `key` of an object, or nullptr when `value` is not an object or has no such member.
const Json* Member(const Json& value, std::string_view key);
// Member of an object member: Member(Member(value, a), b).
const Json* Member(const Json* value, std::string_view key);

// An id: an integer that fits in 64 bits, a decimal text of one, or else the "<key>_str" text.
std::optional<std::int64_t> IdMember(const Json* object, std::string_view key);
// An integer member (a whole number stored as a float also counts); nullopt otherwise.
std::optional<std::int64_t> IntMember(const Json* object, std::string_view key);
std::optional<double> NumberMember(const Json* object, std::string_view key);
// A text member; "" when missing or of another type.
std::string TextMember(const Json* object, std::string_view key);
// An array member, or nullptr.
const Json* ArrayMember(const Json* object, std::string_view key);

// A decimal text of a positive 64-bit number; nullopt otherwise.
std::optional<std::int64_t> ParseDecimalId(std::string_view text);

}  // namespace ferrodot::site
