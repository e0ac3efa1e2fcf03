#include "site/site_json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "net/text_encoding.h"

namespace ferrodot::site {
namespace {

bool NestsTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

std::optional<std::int64_t> IntegerOf(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Only whole numbers a double holds exactly.
        if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Json> ParseSiteJson(std::string_view text) {
    if (NestsTooDeep(text)) return std::nullopt;
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) {
        // One byte that is not UTF-8 in one title must not cost the whole answer: such bytes
        // become U+FFFD, which leaves the JSON around them as it was.
        const std::string repaired = ReplaceInvalidUtf8(text, "\xEF\xBF\xBD");
        if (repaired == text) return std::nullopt;
        parsed = Json::parse(repaired, nullptr, false);
        if (parsed.is_discarded()) return std::nullopt;
    }
    return parsed;
}

const Json* Member(const Json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

const Json* Member(const Json* value, std::string_view key) {
    return value == nullptr ? nullptr : Member(*value, key);
}

std::optional<std::int64_t> ParseDecimalId(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty() || text.size() > 19) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

std::optional<std::int64_t> IdMember(const Json* object, std::string_view key) {
    if (const Json* value = Member(object, key)) {
        if (auto id = IntegerOf(*value)) return id;
        if (value->is_string()) {
            if (auto id = ParseDecimalId(value->get_ref<const std::string&>())) return id;
        }
    }
    const Json* text = Member(object, std::string(key) + "_str");
    if (text != nullptr && text->is_string())
        return ParseDecimalId(text->get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<std::int64_t> IntMember(const Json* object, std::string_view key) {
    const Json* value = Member(object, key);
    return value == nullptr ? std::nullopt : IntegerOf(*value);
}

std::optional<double> NumberMember(const Json* object, std::string_view key) {
    const Json* value = Member(object, key);
    if (value == nullptr || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::string TextMember(const Json* object, std::string_view key) {
    const Json* value = Member(object, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

const Json* ArrayMember(const Json* object, std::string_view key) {
    const Json* value = Member(object, key);
    return value != nullptr && value->is_array() ? value : nullptr;
}

}  // namespace ferrodot::site
