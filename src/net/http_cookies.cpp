/*
 * Pulls the cookies out of a raw response header block and folds them into a cookie text held from
 * before. ResponseCookies gives the "a=1; b=2" form that MergeCookies takes as its new cookies, so
 * the one can feed the other. MergeCookies splits both texts into items, decides by name which old
 * ones survive, and joins the result again. No state is kept between calls.
 */
#include "net/http_cookies.h"

#include <algorithm>
#include <vector>

#include "net/ascii_text.h"

namespace ferrodot {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// Items separated by "; ", empty ones left out.
std::vector<std::string> SplitCookies(std::string_view text) {
    std::string trimmed(Trim(text, kBlanks));
    // Trim turned "a=1; " into "a=1;". Putting the space back makes that last ";" a separator;
    // otherwise the item would be "a=1;".
    if (trimmed.ends_with(';')) trimmed += ' ';
    std::vector<std::string> items;
    size_t start = 0;
    while (start < trimmed.size()) {
        size_t end = trimmed.find("; ", start);
        if (end == std::string::npos) end = trimmed.size();
        if (end > start) items.push_back(trimmed.substr(start, end - start));
        start = end + 2;
    }
    return items;
}

std::string_view CookieName(std::string_view item) {
    return Trim(item.substr(0, item.find('=')), kBlanks);
}

std::string Join(const std::vector<std::string>& items) {
    std::string joined;
    for (const auto& item : items) {
        if (!joined.empty()) joined += "; ";
        joined += item;
    }
    return joined;
}

}  // namespace

std::string ResponseCookies(std::string_view headerBlock) {
    std::string cookies;
    size_t start = 0;
    while (start < headerBlock.size()) {
        size_t end = headerBlock.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = headerBlock.size();
        const std::string_view line = headerBlock.substr(start, end - start);
        // Of a CR LF pair the LF leaves an empty line, which the colon test drops.
        start = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        // Header names are case-insensitive; servers differ in how they write this one.
        if (!EqualsNoCase(Trim(line.substr(0, colon), kBlanks), "Set-Cookie")) continue;
        std::string_view value = line.substr(colon + 1);
        value = Trim(value.substr(0, value.find(';')), kBlanks);
        if (value.empty()) continue;
        if (!cookies.empty()) cookies += "; ";
        cookies += value;
    }
    return cookies;
}

std::string MergeCookies(std::string_view oldCookies, std::string_view newCookies) {
    std::vector<std::string> merged = SplitCookies(newCookies);
    const size_t newCount = merged.size();
    for (auto& item : SplitCookies(oldCookies)) {
        const auto name = CookieName(item);
        const bool replaced =
            std::any_of(merged.begin(), merged.begin() + newCount,
                        [&](const std::string& n) { return CookieName(n) == name; });
        if (!replaced) merged.push_back(std::move(item));
    }
    std::vector<std::string> kept;
    for (auto& item : merged) {
        // Comes after the merge: a new "a=deleted" has by now displaced the old "a=1", so dropping
        // it here removes the cookie.
        if (item.ends_with("=deleted")) continue;
        if (std::find(kept.begin(), kept.end(), item) != kept.end()) continue;
        kept.push_back(std::move(item));
    }
    return Join(kept);
}

}  // namespace ferrodot
