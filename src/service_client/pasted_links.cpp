/*
 * Cuts pasted text into words, runs of printable ASCII, and turns each into at most one address.
 * Blanks, control characters and the bytes of non-ASCII text separate words, so a Chinese title
 * directly before an address does not cling to it. LinkInWord tries a word as a full address, then
 * as a site address without its scheme, then as a bare id, and the first reading that fits wins.
 * The site's domain is worked out once per call from `siteUrl` and handed down to the host check.
 */
#include "service_client/pasted_links.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "net/ascii_text.h"

namespace ferrodot {

namespace {

constexpr std::string_view kShortLinkHost = "b23.tv";
// Characters that end an address inside text, and those a sentence adds around it.
constexpr std::string_view kAddressEnd = "\"<>`";
constexpr std::string_view kOpeningMarks = "\"'([{<";
constexpr std::string_view kClosingMarks = ".,;:!?'\")]}>";
// Longer numbers are no ids (and would not fit the service's 64-bit ids).
constexpr std::size_t kMaxIdDigits = 18;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAlnum(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A printable ASCII character other than the blank: what links and ids are made of.
bool IsWordByte(char c) {
    // Bytes of UTF-8 sequences fail here whether char is signed (they are negative) or unsigned
    // (they are above 0x7F).
    return c > ' ' && c < 0x7F;
}

std::string_view WithoutClosingMarks(std::string_view text) {
    while (!text.empty() && kClosingMarks.find(text.back()) != std::string_view::npos)
        text.remove_suffix(1);
    return text;
}

std::string_view WithoutMarks(std::string_view text) {
    while (!text.empty() && kOpeningMarks.find(text.front()) != std::string_view::npos)
        text.remove_prefix(1);
    return WithoutClosingMarks(text);
}

// The host of the site's address without "www.": "bilibili.com" for "https://www.bilibili.com".
std::string SiteDomain(std::string_view siteUrl) {
    const std::size_t scheme = siteUrl.find("://");
    std::string_view host = scheme == std::string_view::npos ? siteUrl : siteUrl.substr(scheme + 3);
    // Drops path, query, fragment and port; when there is none of these, find_first_of gives npos
    // and substr keeps the rest whole.
    host = host.substr(0, host.find_first_of("/?#:"));
    std::string domain = AsciiLowered(host);
    if (domain.rfind("www.", 0) == 0) domain.erase(0, 4);
    return domain;
}

bool IsSiteHost(std::string_view host, std::string_view domain) {
    const std::string lowered = AsciiLowered(host);
    if (lowered == kShortLinkHost) return true;
    // Every string ends with an empty domain, so without this check a host such as "foo." would
    // pass the subdomain test below.
    if (domain.empty()) return false;
    // A subdomain counts only with a dot right before the domain: in "m.bilibili.com" (14
    // characters, domain 12) index 1 is '.', while "notbilibili.com" has 't' at index 2 and is
    // refused.
    return lowered == domain || (lowered.size() > domain.size() + 1 && lowered.ends_with(domain) &&
                                 lowered[lowered.size() - domain.size() - 1] == '.');
}

// The address inside a word: from "http://" or "https://" on, up to what cannot be part of it.
std::optional<std::string> AddressIn(std::string_view word) {
    std::size_t at = std::string_view::npos;
    for (std::size_t i = 0; i + 7 <= word.size(); ++i) {
        const std::string_view rest = word.substr(i);
        if (StartsWithNoCase(rest, "http://") || StartsWithNoCase(rest, "https://")) {
            at = i;
            break;
        }
    }
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view address = word.substr(at);
    address = WithoutClosingMarks(address.substr(0, address.find_first_of(kAddressEnd)));
    // "://" is still there after the trimming, because '/' is not a closing mark and stops it. A
    // scheme with nothing behind it gives no address.
    const std::size_t hostStart = address.find("://") + 3;
    if (hostStart >= address.size()) return std::nullopt;
    return std::string(address);
}

// "www.bilibili.com/video/…" or "b23.tv/…": the site's address without its scheme.
std::optional<std::string> SiteAddressWithoutScheme(std::string_view word,
                                                    std::string_view domain) {
    const std::size_t slash = word.find('/');
    if (slash == std::string_view::npos || slash + 1 >= word.size()) return std::nullopt;
    const std::string_view host = word.substr(0, slash);
    if (host.find_first_of("?#@:") != std::string_view::npos || !IsSiteHost(host, domain))
        return std::nullopt;
    return "https://" + std::string(word);
}

bool AllDigits(std::string_view text) {
    return !text.empty() && text.size() <= kMaxIdDigits &&
           std::all_of(text.begin(), text.end(), IsDigit);
}

// The page of the site that a bare id stands for.
std::optional<std::string> BareIdAddress(std::string_view word, std::string_view siteUrl) {
    const std::string site(siteUrl);
    // The prefix is written anew as "BV", but the other ten characters keep their case, since
    // upper and lower case letters are different digits of the id.
    if (word.size() == 12 && StartsWithNoCase(word, "bv1") &&
        std::all_of(word.begin(), word.end(), IsAlnum)) {
        return site + "/video/BV" + std::string(word.substr(2));
    }
    // The length is tested first because substr(2) throws on a word of one character. "AV170001"
    // passes with number "170001" and becomes siteUrl + "/video/av170001".
    if (word.size() < 3 || !AllDigits(word.substr(2))) return std::nullopt;
    const std::string number(word.substr(2));
    const std::string_view prefix = word.substr(0, 2);
    if (EqualsNoCase(prefix, "av")) return site + "/video/av" + number;
    if (EqualsNoCase(prefix, "ss")) return site + "/bangumi/play/ss" + number;
    if (EqualsNoCase(prefix, "ep")) return site + "/bangumi/play/ep" + number;
    if (EqualsNoCase(prefix, "md")) return site + "/bangumi/media/md" + number;
    return std::nullopt;
}

std::optional<std::string> LinkInWord(std::string_view word, std::string_view siteUrl,
                                      std::string_view domain) {
    // AddressIn takes the word with its marks, as it finds the start of the address itself; the
    // two other readings need the whole word to fit, so they get it stripped.
    if (auto address = AddressIn(word)) return address;
    const std::string_view bare = WithoutMarks(word);
    if (auto address = SiteAddressWithoutScheme(bare, domain)) return address;
    return BareIdAddress(bare, siteUrl);
}

}  // namespace

std::vector<std::string> FindLinks(std::string_view text, std::string_view siteUrl) {
    const std::string domain = SiteDomain(siteUrl);
    std::vector<std::string> links;
    std::size_t at = 0;
    while (at < text.size()) {
        if (!IsWordByte(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && IsWordByte(text[end])) ++end;
        std::optional<std::string> link = LinkInWord(text.substr(at, end - at), siteUrl, domain);
        if (link && std::find(links.begin(), links.end(), *link) == links.end())
            links.push_back(std::move(*link));
        // `end` lies at least one past `at`, since text[at] is a word byte, so the loop always
        // moves on.
        at = end;
    }
    return links;
}

std::vector<std::string> LinksToParse(std::string_view text, std::string_view siteUrl) {
    std::vector<std::string> links = FindLinks(text, siteUrl);
    if (links.empty()) links.emplace_back(text);
    return links;
}

}  // namespace ferrodot
