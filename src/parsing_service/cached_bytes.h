#pragma once

#include <cstddef>

#include "site/site_api.h"

namespace ferrodot::parsing {

// About what a kept answer takes in memory: the objects, the texts they own and the room their
// lists hold.
std::size_t CachedBytes(const site::Listing& listing);
std::size_t CachedBytes(const site::StreamChoice& streams);
std::size_t CachedBytes(const site::VideoListPage& page);

}  // namespace ferrodot::parsing
