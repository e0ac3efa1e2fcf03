/*
 * Builds the XML of a series or an episode by appending to one string: a header, the root element,
 * then its children in a fixed order. Values pass through XmlText, which walks the text one UTF-8
 * character at a time, so neither markup nor broken bytes in a title can spoil the document.
 * Element and UniqueId skip empty values, which lets the two builders hand over their fields
 * unchecked.
 */
#include "media/nfo.h"

#include <cstddef>
#include <string_view>

namespace ferrodot {
namespace {

constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Only `value` is escaped; `name` goes out as it stands and so has to be a valid element name.
void Element(std::string& out, const char* name, const std::string& value) {
    if (value.empty()) return;
    out += "  <";
    out += name;
    out += '>';
    out += XmlText(value);
    out += "</";
    out += name;
    out += ">\n";
}

// Length of the valid UTF-8 character at `pos`: no overlong form, surrogate or code point
// above U+10FFFF; 0 when the bytes there are not one.
std::size_t Utf8Length(std::string_view text, std::size_t pos) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[pos + k]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;  // the second byte's bounds
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // A second byte below 0xA0 after 0xE0 would be an overlong form, and one above 0x9F after
        // 0xED a surrogate: ED A0 80 would be U+D800.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // In the same way F0 90 80 80 is U+10000, the first character that needs four bytes, and
        // F4 8F BF BF is U+10FFFF, the last one there is.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length test has to come first: at(1) would otherwise read past the end of a character
    // that the text cuts short. `pos` must lie inside the text.
    if (text.size() - pos < length || at(1) < low || at(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (at(k) < 0x80 || at(k) > 0xBF) return 0;
    }
    return length;
}

char32_t CodePoint(std::string_view text, std::size_t pos, std::size_t length) {
    // Indexed by the character's length, which must be one that Utf8Length accepted. For E4 B8 AD
    // the lead gives 4, the next byte makes it 0x138 and the last one 0x4E2D.
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = static_cast<unsigned char>(text[pos]) & kLeadBits[length];
    for (std::size_t k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
    return code;
}

// The characters of XML 1.0: no control characters but tab, line feed and carriage return, and
// not U+FFFE or U+FFFF.
bool IsXmlChar(char32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

void UniqueId(std::string& out, const char* type, const std::string& id) {
    if (id.empty()) return;
    out += "  <uniqueid type=\"";
    out += type;
    out += "\" default=\"true\">" + XmlText(id) + "</uniqueid>\n";
}

}  // namespace

// Looks at the first four characters only: "2023-05-01" gives 2023, while "0000-00-00" and "n/a"
// give 0.
int LeadingYear(std::string_view text) {
    if (text.size() < 4) return 0;
    int year = 0;
    for (char c : text.substr(0, 4)) {
        if (c < '0' || c > '9') return 0;
        year = year * 10 + (c - '0');
    }
    return year >= 1900 ? year : 0;
}

std::string XmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) {
            ++i;  // a byte of no character
            continue;
        }
        const char c = text[i];
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else if (c == '\'') {
            out += "&apos;";
        } else if (IsXmlChar(CodePoint(text, i, length))) {
            out.append(text, i, length);
        }
        i += length;
    }
    return out;
}

std::string ShowNfo(const ShowDescription& show) {
    std::string out = kHeader;
    out += "<tvshow>\n";
    Element(out, "title", show.title);
    Element(out, "plot", show.plot);
    // Both come from one date: the year names the series folder as well, so a date of another
    // year is left out.
    const int dateYear = LeadingYear(show.premiered);
    // A known year wins over the date: year 2020 with "2021-01-05" writes 2020 and no premiered
    // element, while year 0 with that date writes both from it.
    const int year = show.year > 0 ? show.year : dateYear;
    if (year > 0) Element(out, "year", std::to_string(year));
    if (dateYear > 0 && dateYear == year) Element(out, "premiered", show.premiered);
    UniqueId(out, "bilibili", show.seasonId);
    out += "</tvshow>\n";
    return out;
}

std::string EpisodeNfo(const EpisodeDescription& episode) {
    std::string out = kHeader;
    out += "<episodedetails>\n";
    Element(out, "title", episode.title);
    Element(out, "showtitle", episode.showTitle);
    // A number never becomes an empty text, so season and episode are written even when they are
    // 0.
    Element(out, "season", std::to_string(episode.season));
    Element(out, "episode", std::to_string(episode.episode));
    Element(out, "plot", episode.plot);
    Element(out, "aired", episode.aired);
    UniqueId(out, "bilibili", episode.cid);
    out += "</episodedetails>\n";
    return out;
}

}  // namespace ferrodot
