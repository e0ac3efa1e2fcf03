#include "media/nfo.h"

namespace ferrodot {
namespace {

constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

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

void UniqueId(std::string& out, const char* type, const std::string& id) {
    if (id.empty()) return;
    out += "  <uniqueid type=\"";
    out += type;
    out += "\" default=\"true\">" + XmlText(id) + "</uniqueid>\n";
}

}  // namespace

std::string XmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // XML 1.0 holds no control characters but tab, line feed and carriage return.
                if (byte >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
        }
    }
    return out;
}

std::string ShowNfo(const ShowDescription& show) {
    std::string out = kHeader;
    out += "<tvshow>\n";
    Element(out, "title", show.title);
    Element(out, "plot", show.plot);
    if (show.year > 0) Element(out, "year", std::to_string(show.year));
    Element(out, "premiered", show.premiered);
    UniqueId(out, "bilibili", show.seasonId);
    out += "</tvshow>\n";
    return out;
}

std::string EpisodeNfo(const EpisodeDescription& episode) {
    std::string out = kHeader;
    out += "<episodedetails>\n";
    Element(out, "title", episode.title);
    Element(out, "showtitle", episode.showTitle);
    Element(out, "season", std::to_string(episode.season));
    Element(out, "episode", std::to_string(episode.episode));
    Element(out, "plot", episode.plot);
    Element(out, "aired", episode.aired);
    UniqueId(out, "bilibili", episode.cid);
    out += "</episodedetails>\n";
    return out;
}

}  // namespace ferrodot
