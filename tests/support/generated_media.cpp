/*
 * Makes small test media by running ffmpeg and reads facts about media files back through ffprobe.
 * Both tools run through RunAndCapture, which hands back their output but no exit status, so
 * success is judged by the text printed or by the file left on disk. The shared media are built on
 * first use, and their temporary folder is held in a static until the program ends.
 */
#include "support/generated_media.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "os/process.h"
#include "support/temp_dir.h"

namespace ferrodot::test {

namespace {

// Turns ffprobe's one line per stream into one list: trailing commas and carriage returns are cut
// and empty lines dropped, so "video\naudio\n" becomes "video,audio".
std::string Probe(const std::string& path, const char* entry) {
    std::string out =
        RunAndCapture({"ffprobe", "-v", "error", "-show_entries", entry, "-of", "csv=p=0", path});
    std::string joined;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        while (!line.empty() && (line.back() == ',' || line.back() == '\r')) line.pop_back();
        if (!line.empty()) joined += (joined.empty() ? "" : ",") + line;
        start = end + 1;
    }
    return joined;
}

// An empty read of the output file counts as failure, since the exit status is not seen here.
void Generate(const std::vector<std::string>& args, const std::string& output) {
    RunAndCapture(args);
    if (ReadFile(output).empty()) throw std::runtime_error("could not generate " + output);
}

}  // namespace

std::string RunAndCapture(const std::vector<std::string>& args) {
    ProcessCommand command;
    // An empty argument list throws std::out_of_range here.
    command.program = FindProgram(args.at(0), "");
    command.args = args;
    command.captureOutput = true;
    auto child = ChildProcess::Start(command);
    if (!child) return {};
    std::string out;
    for (;;) {
        std::string chunk = child->ReadOutput(std::chrono::seconds(30));
        // An empty chunk alone may only mean a quiet child, so the loop ends only once the child
        // has exited too.
        if (chunk.empty() && child->WaitFor(std::chrono::milliseconds(0))) break;
        out += chunk;
    }
    // Output can still arrive between the empty read and the exit check, so the rest is drained
    // without waiting.
    for (std::string rest; !(rest = child->ReadOutput(std::chrono::milliseconds(0))).empty();) {
        out += rest;
    }
    return out;
}

const GeneratedMedia& SharedMedia() {
    static std::once_flag once;
    static std::unique_ptr<TempDir> dir;
    static GeneratedMedia media;
    // Callers on other threads wait here until the files exist. If Generate throws, the flag stays
    // unset and the next call starts over in a new folder.
    std::call_once(once, [] {
        dir = std::make_unique<TempDir>();
        media.folder = dir->path();
        media.video = *dir / "video.m4s";
        media.audio = *dir / "audio.m4s";
        media.mirror = *dir / "mirror.mp4";
        const std::vector<std::string> fragmented{"-movflags",
                                                  "frag_keyframe+empty_moov+default_base_moof"};
        // Two seconds at 10 frames per second give 20 frames; a keyframe at least every 5 frames
        // lets frag_keyframe cut several fragments.
        std::vector<std::string> video{
            "ffmpeg", "-nostdin", "-v",       "error",
            "-f",     "lavfi",    "-i",       "testsrc=size=64x48:rate=10:duration=2",
            "-c:v",   "libx264",  "-pix_fmt", "yuv420p",
            "-g",     "5"};
        video.insert(video.end(), fragmented.begin(), fragmented.end());
        video.insert(video.end(), {"-f", "mp4", media.video});
        Generate(video, media.video);
        std::vector<std::string> audio{"ffmpeg", "-nostdin", "-v", "error",
                                       "-f",     "lavfi",    "-i", "sine=frequency=440:duration=2",
                                       "-c:a",   "aac"};
        audio.insert(audio.end(), fragmented.begin(), fragmented.end());
        audio.insert(audio.end(), {"-f", "mp4", media.audio});
        Generate(audio, media.audio);
        // Runs last because it copies the streams of the two files made above.
        Generate({"ffmpeg", "-nostdin", "-v", "error", "-i", media.video, "-i", media.audio, "-c",
                  "copy", media.mirror},
                 media.mirror);
    });
    return media;
}

std::string StreamTypes(const std::string& path) {
    return Probe(path, "stream=codec_type");
}

std::string CodecNames(const std::string& path) {
    return Probe(path, "stream=codec_name");
}

std::string ProbeJson(const std::string& path) {
    return RunAndCapture(
        {"ffprobe", "-v", "error", "-show_streams", "-show_chapters", "-of", "json", path});
}

bool MakePicture(const std::string& path) {
    RunAndCapture({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                   "color=c=red:s=32x32", "-frames:v", "1", path});
    return !ReadFile(path).empty();
}

}  // namespace ferrodot::test
