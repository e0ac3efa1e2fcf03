#pragma once

#include <string>
#include <vector>

namespace ferrodot::test {

// Tiny media made once per test program with ffmpeg's lavfi sources: a video-only and an
// audio-only fragmented MP4 (like DASH streams) and a joined "mirror" MP4.
struct GeneratedMedia {
    std::string folder;
    std::string video;   // folder + "/video.m4s"
    std::string audio;   // folder + "/audio.m4s"
    std::string mirror;  // folder + "/mirror.mp4"
};
const GeneratedMedia& SharedMedia();

// Runs a program to its end and returns what it wrote to stdout and stderr.
std::string RunAndCapture(const std::vector<std::string>& args);

// The codec types of a media file's streams in order, e.g. "video,audio,subtitle"; "" when
// ffprobe cannot read it.
std::string StreamTypes(const std::string& path);
// The codec names of a media file's streams in order, e.g. "h264,aac,mov_text".
std::string CodecNames(const std::string& path);
// ffprobe's JSON of a file's streams (with their tags and dispositions) and chapters.
std::string ProbeJson(const std::string& path);
// A small picture made with ffmpeg at `path` ("….jpg" or "….png"); false when that failed.
bool MakePicture(const std::string& path);

}  // namespace ferrodot::test
