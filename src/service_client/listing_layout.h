#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service_client/video_list.h"
#include "service_client/work_answer.h"

namespace ferrodot {

// Bounds on what one answer may put into the window. The longest real seasons and the videos
// with the most parts stay far below these.
inline constexpr long long kMaxVideoRows = 10000;
inline constexpr std::size_t kMaxCellBytes = 1024;
inline constexpr std::size_t kMaxMessageBytes = 2048;

// The rows of the video list for one successful listing answer.
struct ListingLayout {
    std::vector<VideoRow> rows;
    std::optional<std::size_t> selectedRow;  // data.part - 1 when that is a row
    bool noParts = false;                    // a single video without parts (data.videos 0)
};

// A list (parts, or a season that is not a film) gets one row per entry; anything else one row
// with the work's title. With `autoTitle` each entry's title starts with the work's title.
ListingLayout LayOutListing(const WorkAnswer& work, bool autoTitle);

// Text from an answer made fit for one line of a control: control characters become blanks and
// at most `maxBytes` bytes are kept, never cutting a character in two.
std::string OneLineText(std::string_view text, std::size_t maxBytes = kMaxCellBytes);
// The same for a message box, which keeps its line breaks.
std::string MessageText(std::string_view text, std::size_t maxBytes = kMaxMessageBytes);

}  // namespace ferrodot
