#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "site/site_api.h"
#include "site/site_json.h"

namespace ferrodot::site {

// The streams of one stream answer in quality `qn`. `answer` is the answer's payload (`data`,
// or `result` of the bangumi player) and `streams` the object that holds dash or durl in it
// (`result.video_info` or the payload itself). `durationSeconds` (0: not known) tells a trial
// of a few minutes from the whole video. `chosenId` gets the quality handed out.
// - DASH: the video and audio track of StreamChoice.
// - A single file (durl) in one piece: videoUrl, audioUrl and mirror all name it.
// - A preview or trial, a region lock (play_check.limit_play_reason) or nothing playable: an
//   error that says which.
// - `preference` picks the codec among the tracks of the chosen quality and lets Dolby or Hi-Res
//   audio replace the ordinary track; `loggedIn` explains a quality below `qn` (qualityNote).
SiteResult<StreamChoice> StreamsFromPlayAnswer(const Json& answer, const Json& streams,
                                               std::int64_t durationSeconds, bool bangumi, int qn,
                                               int* chosenId,
                                               const StreamPreference& preference = {},
                                               bool loggedIn = false);

// Why an account got quality `got` when it asked for `asked`, as the log says it: "" when it got
// what it asked for; the video's own list of qualities (`offered`, may be empty) tells a video
// that lacks the quality from an account that may not have it.
std::string QualityShortfall(int asked, int got, const std::vector<int>& offered, bool loggedIn);

}  // namespace ferrodot::site
