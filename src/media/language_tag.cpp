/*
 * Turns a subtitle tag into a container language code by cutting it down to its lowercased primary
 * subtag and looking that up in a fixed table.
 */
#include "media/language_tag.h"

#include <cctype>
#include <utility>

namespace ferrodot {

std::string ContainerLanguage(std::string_view lan) {
    // The primary subtag: "zh" of "zh-Hans", and of the site's machine subtitles "ai-zh".
    if (lan.starts_with("ai-")) lan.remove_prefix(3);
    std::string primary;
    // With neither separator in the tag, find_first_of gives npos and substr takes all of it, so
    // "ja" is handled like "ja-JP".
    for (char c : lan.substr(0, lan.find_first_of("-_"))) {
        primary += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    static const std::pair<const char*, const char*> kCodes[] = {
        {"zh", "chi"}, {"en", "eng"}, {"ja", "jpn"}, {"ko", "kor"}, {"es", "spa"},
        {"fr", "fre"}, {"de", "ger"}, {"ru", "rus"}, {"pt", "por"}, {"it", "ita"},
        {"th", "tha"}, {"vi", "vie"}, {"id", "ind"}, {"ms", "may"}, {"ar", "ara"},
    };
    for (const auto& [tag, code] : kCodes) {
        if (primary == tag) return code;
    }
    return "und";
}

}  // namespace ferrodot
