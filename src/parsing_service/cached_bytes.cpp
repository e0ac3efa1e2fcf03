/*
 * Estimates the memory of a kept answer. Each overload adds the object's own size, the room its
 * lists have reserved and, through Owned, the heap part of the strings it looks at.
 */
#include "parsing_service/cached_bytes.h"

#include <string>

namespace ferrodot::parsing {

namespace {

// What a text allocates beyond the object itself; a short one lives inside it.
std::size_t Owned(const std::string& text) {
    // An empty string's capacity is the room inside the object. Where that is 15, a capacity of 15
    // counts 0 and one of 31 counts 32, with the terminator.
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

}  // namespace

std::size_t CachedBytes(const site::Listing& listing) {
    // sizeof already includes the string objects, so only what they allocate is added. Lists count
    // by capacity, not size, because reserved room is allocated too.
    std::size_t bytes = sizeof(listing) + Owned(listing.title) +
                        listing.entries.capacity() * sizeof(site::ListingEntry);
    for (const site::ListingEntry& entry : listing.entries)
        bytes += Owned(entry.name) + Owned(entry.bvid);
    return bytes;
}

std::size_t CachedBytes(const site::StreamChoice& streams) {
    std::size_t bytes = sizeof(streams) + Owned(streams.videoUrl) + Owned(streams.audioUrl) +
                        (streams.mirror ? Owned(*streams.mirror) : 0) +
                        streams.subtitles.capacity() * sizeof(site::SubtitleTrack);
    for (const site::SubtitleTrack& track : streams.subtitles)
        bytes += Owned(track.lan) + Owned(track.url);
    return bytes;
}

// Goes three levels deep: an item with room for four parts but holding two counts four part
// objects and two names.
std::size_t CachedBytes(const site::VideoListPage& page) {
    std::size_t bytes =
        sizeof(page) + Owned(page.title) + page.items.capacity() * sizeof(site::VideoListItem);
    for (const site::VideoListItem& item : page.items) {
        bytes += Owned(item.bvid) + Owned(item.title) +
                 item.partList.capacity() * sizeof(site::VideoListPart);
        for (const site::VideoListPart& part : item.partList) bytes += Owned(part.name);
    }
    return bytes;
}

}  // namespace ferrodot::parsing
