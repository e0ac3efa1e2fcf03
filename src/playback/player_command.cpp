#include "playback/player_command.h"

#include "net/url_encoding.h"

namespace ferrodot {

std::vector<std::string> PlayerArguments(const std::string& mirrorAddress) {
    return {"ffplay", "-i", mirrorAddress, "-window_title", kPlayerWindowTitle, "-hide_banner"};
}

std::string PlayerPageAddress(const std::string& page, const std::string& mirrorAddress,
                              const std::string& avid) {
    // The avid is digits; encoding it keeps any stray character from adding query keys.
    return page + "?url=" + UrlEncode(mirrorAddress, true, true) +
           "&av=" + UrlEncode(avid, true, true);
}

}  // namespace ferrodot
