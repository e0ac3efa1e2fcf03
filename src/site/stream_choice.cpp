#include "site/stream_choice.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace ferrodot::site {
namespace {

int CodecRank(int codecId) {
    switch (codecId) {
        case 7:
            return 0;
        case 12:
            return 1;
        case 13:
            return 2;
        default:
            return 3;
    }
}

int SmallInt(const Json* object, std::string_view key) {
    const auto value = IntMember(object, key);
    return value && *value >= INT_MIN && *value <= INT_MAX ? static_cast<int>(*value) : 0;
}

// The element's own address first, then its backups, in either spelling the site uses.
std::vector<std::string> AddressesOf(const Json& element, std::string_view main,
                                     std::string_view mainSnake, std::string_view backups,
                                     std::string_view backupsSnake) {
    std::vector<std::string> addresses;
    std::string first = TextMember(&element, main);
    if (first.empty()) first = TextMember(&element, mainSnake);
    if (first.empty()) return addresses;
    addresses.push_back(std::move(first));
    const Json* more = ArrayMember(&element, backups);
    if (more == nullptr) more = ArrayMember(&element, backupsSnake);
    if (more == nullptr) return addresses;
    for (const Json& backup : *more) {
        if (backup.is_string() && !backup.get_ref<const std::string&>().empty())
            addresses.push_back(backup.get<std::string>());
    }
    return addresses;
}

bool IsIpAddress(std::string_view host) {
    if (host.starts_with('[')) return true;
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

}  // namespace

bool IsEdgeNodeAddress(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return false;
    std::string_view authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    const std::size_t closing = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    const bool port =
        colon != std::string_view::npos && (closing == std::string_view::npos || colon > closing);
    const std::string_view host = port ? authority.substr(0, colon) : authority;
    return port || IsIpAddress(host) || host.find(".mcdn.") != std::string_view::npos;
}

std::string PreferredAddress(const std::vector<std::string>& addresses) {
    for (const std::string& address : addresses) {
        if (!IsEdgeNodeAddress(address)) return address;
    }
    return addresses.empty() ? std::string() : addresses.front();
}

std::vector<DashTrack> ReadDashTracks(const Json* array) {
    std::vector<DashTrack> tracks;
    if (array == nullptr || !array->is_array()) return tracks;
    for (const Json& element : *array) {
        DashTrack track;
        track.url = PreferredAddress(
            AddressesOf(element, "baseUrl", "base_url", "backupUrl", "backup_url"));
        if (track.url.empty()) continue;
        track.id = SmallInt(&element, "id");
        track.codecId = SmallInt(&element, "codecid");
        track.bandwidth = IntMember(&element, "bandwidth").value_or(0);
        tracks.push_back(std::move(track));
    }
    return tracks;
}

std::optional<DashTrack> ChooseVideoTrack(const std::vector<DashTrack>& tracks, int qn,
                                          int preferredCodec) {
    if (tracks.empty()) return std::nullopt;
    // The quality wanted: qn itself, the best below it, or failing both the lowest offered.
    std::optional<int> wanted;
    int lowest = INT_MAX;
    for (const DashTrack& track : tracks) {
        lowest = std::min(lowest, track.id);
        if (track.id <= qn && (!wanted || track.id > *wanted)) wanted = track.id;
    }
    const int id = wanted.value_or(lowest);
    auto rank = [preferredCodec](int codecId) {
        return codecId == preferredCodec ? -1 : CodecRank(codecId);
    };
    const DashTrack* best = nullptr;
    for (const DashTrack& track : tracks) {
        if (track.id != id) continue;
        if (best == nullptr || rank(track.codecId) < rank(best->codecId)) best = &track;
    }
    return *best;
}

std::optional<DashTrack> ChooseRichAudioTrack(const Json* dash) {
    const Json* flac = Member(Member(dash, "flac"), "audio");
    if (flac != nullptr && flac->is_object()) {
        const Json one = Json::array({*flac});
        const std::vector<DashTrack> hiRes = ReadDashTracks(&one);
        if (!hiRes.empty()) return hiRes.front();
    }
    return ChooseAudioTrack(ReadDashTracks(ArrayMember(Member(dash, "dolby"), "audio")));
}

std::optional<DashTrack> ChooseAudioTrack(const std::vector<DashTrack>& tracks) {
    if (tracks.empty()) return std::nullopt;
    return *std::max_element(tracks.begin(), tracks.end(), [](const auto& a, const auto& b) {
        return a.bandwidth < b.bandwidth;
    });
}

std::optional<SingleFile> ReadSingleFile(const Json& payload) {
    const Json* pieces = ArrayMember(&payload, "durl");
    if (pieces == nullptr || pieces->empty()) return std::nullopt;
    SingleFile file;
    file.pieces = pieces->size();
    file.quality = SmallInt(&payload, "quality");
    for (const Json& piece : *pieces) {
        const auto length = IntMember(&piece, "length").value_or(0);
        if (length > 0 && file.lengthMs < INT64_MAX - length) file.lengthMs += length;
    }
    if (file.pieces == 1)
        file.url =
            PreferredAddress(AddressesOf(pieces->front(), "url", "url", "backup_url", "backupUrl"));
    return file;
}

}  // namespace ferrodot::site
