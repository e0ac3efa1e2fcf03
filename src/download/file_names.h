#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ferrodot {

// The names under which a download's files are written. The auto-task run builds the same paths
// to see whether an episode exists already, so both sides must use these functions.

// Replaces each of / \ : * ? " < > | and U+2010 with "_". Control characters become "_" as well,
// and a name of "." or ".." becomes "_" or "__", so a name never leaves its folder.
std::string SanitizeFileName(std::string_view text);

// The bytes a file or folder name may have.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The extension of the danmaku file beside a video, and the longest ending any file of an
// episode gets after its title (".danmaku.ass"; the video's format, ".srt" and ".nfo" are
// shorter).
inline constexpr std::string_view kDanmakuExtension = "danmaku.ass";
inline constexpr std::size_t kLongestEpisodeEnding = kDanmakuExtension.size() + 1;

// Cuts `base` (at a character boundary) so that base + suffix fits kMaxFileNameBytes, and
// appends the suffix.
std::string FitName(std::string_view base, std::string_view suffix);

// FitName(base, "." + extension); an empty extension adds nothing.
std::string FitFileName(std::string_view base, std::string_view extension);

// The folder of a task: the save folder, or with `perTitleFolder` its sub-folder named after the
// sanitised title ("/" added only when the save folder does not end with one).
std::string TaskFolder(std::string_view saveFolder, std::string_view title, bool perTitleFolder);

// The finished file of an episode: its sanitised title, "." and the output format.
std::string OutputFileName(std::string_view episodeTitle, std::string_view format);

// folder + "/" + name, without doubling a trailing "/"; just the name for an empty folder.
std::string JoinPath(std::string_view folder, std::string_view name);

// Every file a task of this CID may leave in `folder`: its streams or mirror file, their
// aria2c control files, the subtitle and the temporary joins of each output format.
std::vector<std::string> IntermediateFiles(std::string_view folder, std::string_view cid);

}  // namespace ferrodot
