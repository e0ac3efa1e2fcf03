// The descriptions a media library reads: whatever the site names a series or an episode, the
// text and the .nfo documents stay well-formed XML.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "media/nfo.h"

namespace {

using ferrodot::fuzz::IsUtf8;

// Whether every character of `text` (strict UTF-8) is one XML 1.0 allows.
bool OnlyXmlChars(std::string_view text) {
    if (!IsUtf8(text)) return false;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD ||
                             (code >= 0x20 && code <= 0xD7FF) ||
                             (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
        if (!allowed) return false;
        i += length;
    }
    return true;
}

// Whether every '&' starts one of the five entities the writer uses.
bool EntitiesOnly(std::string_view text) {
    for (std::size_t at = text.find('&'); at != std::string_view::npos;
         at = text.find('&', at + 1)) {
        const std::string_view rest = text.substr(at);
        if (!rest.starts_with("&amp;") && !rest.starts_with("&lt;") && !rest.starts_with("&gt;") &&
            !rest.starts_with("&quot;") && !rest.starts_with("&apos;")) {
            return false;
        }
    }
    return true;
}

std::size_t Count(std::string_view text, char c) {
    std::size_t n = 0;
    for (char d : text) n += d == c ? 1 : 0;
    return n;
}

// A document whose only markup is the declaration, the root and one element per field given:
// the text can have added no '<' or '>' of its own.
void CheckDocument(const std::string& nfo, const char* root, std::size_t elements) {
    FUZZ_CHECK(OnlyXmlChars(nfo));
    FUZZ_CHECK(EntitiesOnly(nfo));
    const std::size_t tags = 1 + 2 + 2 * elements;
    FUZZ_CHECK(Count(nfo, '<') == tags && Count(nfo, '>') == tags);
    FUZZ_CHECK(nfo.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"));
    FUZZ_CHECK(nfo.ends_with("</" + std::string(root) + ">\n"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ferrodot;
    const std::string_view bytes = fuzz::AsText(data, size);

    const std::string text = XmlText(std::string(bytes));
    FUZZ_CHECK(OnlyXmlChars(text) && EntitiesOnly(text));
    FUZZ_CHECK(text.find_first_of("<>\"'") == std::string::npos);
    // Text that XML holds as it is loses nothing.
    if (OnlyXmlChars(bytes) && bytes.find_first_of("&<>\"'") == std::string_view::npos)
        FUZZ_CHECK(text == bytes);

    // Three numbers, then the texts apart by U+001E.
    std::int16_t numbers[3] = {};
    std::memcpy(numbers, bytes.data(), std::min(sizeof numbers, bytes.size()));
    std::vector<std::string> fields;
    std::string_view rest = bytes.substr(std::min(sizeof numbers, bytes.size()));
    for (std::size_t cut; (cut = rest.find('\x1E')) != std::string_view::npos;) {
        fields.emplace_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
    fields.emplace_back(rest);
    fields.resize(7);

    const ShowDescription show{fields[0], fields[1], numbers[0], fields[2], fields[3]};
    // The year comes from the date when none is given; a date of another year is left out.
    const int dateYear = LeadingYear(show.premiered);
    const int year = show.year > 0 ? show.year : dateYear;
    std::size_t elements = (year > 0 ? 1 : 0) + (dateYear > 0 && dateYear == year ? 1 : 0);
    for (const std::string* field : {&show.title, &show.plot, &show.seasonId})
        elements += field->empty() ? 0 : 1;
    CheckDocument(ShowNfo(show), "tvshow", elements);

    const EpisodeDescription episode{fields[4], fields[0], numbers[1], numbers[2],
                                     fields[1], fields[5], fields[6]};
    elements = 2;  // season and episode
    for (const std::string* field :
         {&episode.title, &episode.showTitle, &episode.plot, &episode.aired, &episode.cid})
        elements += field->empty() ? 0 : 1;
    CheckDocument(EpisodeNfo(episode), "episodedetails", elements);
    return 0;
}
