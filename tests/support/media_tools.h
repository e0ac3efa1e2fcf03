#pragma once

namespace ferrodot::test {

// wget, ffmpeg and ffprobe have no Windows build here yet: the tests that start them skip there.
#ifdef _WIN32
inline constexpr bool kMediaToolsHere = false;
#else
inline constexpr bool kMediaToolsHere = true;
#endif
inline constexpr const char* kNoMediaTools = "no Windows build of wget and ffmpeg here yet";

}  // namespace ferrodot::test
