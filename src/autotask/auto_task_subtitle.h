#pragma once

#include <optional>
#include <vector>

#include "service_client/answer_fields.h"

namespace ferrodot {

// The subtitle an auto-task run asks for: the first "zh-Hans" entry, else the first entry;
// nothing from an empty list.
std::optional<SubtitleEntry> ChooseAutoTaskSubtitle(const std::vector<SubtitleEntry>& subtitles);

}  // namespace ferrodot
