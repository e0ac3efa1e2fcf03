// A player answer body (subtitle tracks, view points) and a subtitle file, as the site client
// reads them.
#include "fuzz_support.h"
#include "site/player_answer.h"
#include "site/subtitle_srt.h"
#include "site_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ferrodot;
    const std::string_view body = fuzz::AsText(data, size);
    if (const auto player = fuzz::SitePayload(body, "data")) {
        for (const site::SubtitleTrack& track : site::ReadSubtitleTracks(*player)) {
            FUZZ_CHECK(!track.url.empty());
            FUZZ_CHECK(!track.url.starts_with("//"));
            FUZZ_CHECK(fuzz::IsUtf8(track.lan) && fuzz::IsUtf8(track.url));
        }
        for (const site::Chapter& chapter : site::ReadChapters(*player)) {
            FUZZ_CHECK(!chapter.title.empty() && fuzz::IsUtf8(chapter.title));
            FUZZ_CHECK(chapter.from >= 0 && chapter.to > chapter.from);
        }
    }
    // The same bytes as a subtitle file.
    if (const auto file = site::ParseSiteJson(body)) {
        if (const auto srt = site::SubtitleFileToSrt(*file)) {
            FUZZ_CHECK(fuzz::IsUtf8(*srt));
            if (!srt->empty()) FUZZ_CHECK(srt->starts_with("1\n") && srt->ends_with("\n\n"));
        }
    }
    return 0;
}
