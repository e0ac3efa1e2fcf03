#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

// The year a "YYYY..." text (a date as the site writes it) starts with, 0 when it starts with
// none from 1900 on.
int LeadingYear(std::string_view text);

// A series as a media library describes it in tvshow.nfo.
struct ShowDescription {
    std::string title;
    std::string plot;
    int year = 0;           // 0: unknown (then the year of `premiered`)
    std::string premiered;  // "YYYY-MM-DD" of that year, "" when unknown
    std::string seasonId;   // the site's id of the season
};

// One episode as a media library describes it in the .nfo beside its file.
struct EpisodeDescription {
    std::string title;
    std::string showTitle;
    int season = 1;
    int episode = 1;
    std::string plot;
    std::string aired;  // "YYYY-MM-DD", "" when unknown
    std::string cid;    // the site's id of the episode's video
};

// The XML of tvshow.nfo (root element <tvshow>) and of an episode's .nfo (root element
// <episodedetails>), UTF-8, in the form media servers read. Unknown values leave their
// element out.
std::string ShowNfo(const ShowDescription& show);
std::string EpisodeNfo(const EpisodeDescription& episode);

// `text` as XML character data: & < > " ' escaped; characters XML cannot hold (control
// characters, U+FFFE, U+FFFF) and bytes that are no UTF-8 character left out.
std::string XmlText(const std::string& text);

}  // namespace ferrodot
