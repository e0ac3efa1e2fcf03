#pragma once

#include <cstdint>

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
SiteResult<StreamChoice> StreamsFromPlayAnswer(const Json& answer, const Json& streams,
                                               std::int64_t durationSeconds, bool bangumi, int qn,
                                               int* chosenId);

}  // namespace ferrodot::site
