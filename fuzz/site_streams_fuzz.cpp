// A stream answer body (an ordinary video's playurl, a bangumi episode's) as the site client
// chooses the streams from it.
#include "fuzz_support.h"
#include "site/play_answer.h"
#include "site/stream_choice.h"
#include "site_check.h"

namespace {

using namespace ferrodot;
using site::Json;

// One request put to the stream chooser; each answer body is tried with every entry of `kAsks`.
struct Ask {
    int qn;
    std::int64_t durationSeconds;
    site::StreamPreference preference;
    bool loggedIn;
};

// The rows mix low and high qualities, durations from 0 to 600 seconds, and both log-in states.
constexpr Ask kAsks[] = {
    {80, 0, {7, false}, false},
    {127, 600, {12, true}, true},
    {16, 1, {13, false}, false},
    {112, 180, {7, true}, true},
};

// `streams` is the object that holds the streams: the answer itself for an ordinary video,
// possibly a member of it for a bangumi.
void CheckChoice(const Json& answer, const Json& streams, bool bangumi) {
    for (const Ask& ask : kAsks) {
        // Starting from -1 makes a success that leaves the id unset differ from any real quality
        // in the check below.
        int chosenId = -1;
        const auto result =
            site::StreamsFromPlayAnswer(answer, streams, ask.durationSeconds, bangumi, ask.qn,
                                        &chosenId, ask.preference, ask.loggedIn);
        if (!fuzz::CheckedOk(result)) continue;
        const site::StreamChoice& choice = result.Value();
        FUZZ_CHECK(!choice.videoUrl.empty());
        FUZZ_CHECK(chosenId == choice.quality);
        FUZZ_CHECK(fuzz::IsUtf8(choice.videoUrl) && fuzz::IsUtf8(choice.audioUrl));
        FUZZ_CHECK(fuzz::IsUtf8(choice.qualityNote));
        // A note is due exactly when the quality falls short: asked for 80 and given 64 needs one,
        // asked for 16 and given 64 must have none.
        FUZZ_CHECK(choice.qualityNote.empty() == (choice.quality >= ask.qn));
        if (choice.singleFile) {
            // One address then serves as video, audio and mirror; the mirror is tested for
            // presence before it is read.
            FUZZ_CHECK(choice.mirror && *choice.mirror == choice.videoUrl);
            FUZZ_CHECK(choice.audioUrl == choice.videoUrl);
        } else {
            FUZZ_CHECK(!choice.mirror);
        }
    }
    // The one-file answer a mirror is taken from.
    if (const auto file = site::ReadSingleFile(streams)) {
        FUZZ_CHECK(file->pieces >= 1);
        // A file in two or more pieces must offer no address, as a single one would stand for the
        // whole video.
        if (file->pieces > 1) FUZZ_CHECK(file->url.empty());
        FUZZ_CHECK(fuzz::IsUtf8(file->url));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = fuzz::AsText(data, size);
    if (const auto answer = fuzz::SitePayload(body, "data")) CheckChoice(*answer, *answer, false);
    if (const auto result = fuzz::SitePayload(body, "result")) {
        // The streams may sit under "video_info" or directly in the result, while the whole result
        // is passed on as the answer in both cases.
        const Json* info = site::Member(*result, "video_info");
        CheckChoice(*result, info != nullptr ? *info : *result, true);
    }
    return 0;
}
