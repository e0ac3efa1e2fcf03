#pragma once

#include <string>
#include <vector>

namespace ferrodot {

// A named stretch of a video.
struct Chapter {
    double from = 0;  // seconds
    double to = 0;
    std::string title;
};

// The chapters as an ffmpeg metadata file (";FFMETADATA1", one [CHAPTER] each, milliseconds),
// sorted by start, each ending no later than the next one starts and than the video
// (`videoSeconds` long; 0: unknown) ends; chapters without a title, with a time that is not
// finite, or without length within the video are left out. "" when none remain.
std::string FfmetadataChapters(std::vector<Chapter> chapters, double videoSeconds = 0);

}  // namespace ferrodot
