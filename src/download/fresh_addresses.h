#pragma once

#include "download/task.h"
#include "service_client/answer_fields.h"

namespace ferrodot {

class ParseService;

// Takes the addresses of a stream answer into `task`, as its queuing would have: the video and
// audio streams (or the mirror file), the subtitle it gets and, when it has them, the
// subtitles of every language. false, with `task` as it was, when the answer names no usable
// stream address.
[[nodiscard]] bool TakeFreshAddresses(TaskRequest& task, const StreamAnswer& streams,
                                      const ParseService& service, bool traditionalToSimplified);

}  // namespace ferrodot
