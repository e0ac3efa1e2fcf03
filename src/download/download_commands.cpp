#include "download/download_commands.h"

#include <cctype>

#include "net/ascii_text.h"

namespace ferrodot {

namespace {

// A backslash before each character of `special`.
std::string Escape(std::string_view text, std::string_view special) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

bool IsUsableAddress(std::string_view address) {
    if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://")) {
        return false;
    }
    for (char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

bool IsSafeCid(std::string_view cid) {
    if (cid.empty() || cid.size() > 64) return false;
    for (char c : cid) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    }
    return true;
}

ProcessCommand WgetCommand(const std::string& wgetPath, const std::string& workingDirectory,
                           const std::string& address, const std::string& output,
                           const std::string& referer) {
    ProcessCommand command;
    command.program = wgetPath;
    command.workingDirectory = workingDirectory;
    command.captureOutput = true;
    command.extraEnvironment = {"LC_ALL=C"};
    command.args = {"wget", "-c", "--prefer-family=IPv4", "-U", kDownloadUserAgent};
    if (!referer.empty()) {
        command.args.push_back("--header");
        command.args.push_back("Referer: " + referer);
    }
    command.args.insert(command.args.end(),
                        {"--progress=bar:force:noscroll", "-O", output, "--", address});
    return command;
}

ProcessCommand FfmpegCommand(const std::string& ffmpegPath, const std::string& workingDirectory,
                             const std::vector<std::string>& inputs,
                             const std::vector<std::string>& options, const std::string& output) {
    ProcessCommand command;
    command.program = ffmpegPath;
    command.workingDirectory = workingDirectory;
    command.args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
    for (const std::string& input : inputs) {
        command.args.push_back("-i");
        command.args.push_back(input);
    }
    command.args.insert(command.args.end(), options.begin(), options.end());
    command.args.push_back(output);
    return command;
}

std::vector<std::string> CopyOptions() {
    return {"-c", "copy"};
}

std::vector<std::string> SoftSubtitleOptions(const std::string& srtPath) {
    return {"-i", srtPath, "-c", "copy", "-c:s", "mov_text"};
}

std::vector<std::string> HardSubtitleOptions(const std::string& srtPath) {
    return {"-vf", SubtitleFilter(srtPath)};
}

std::string SubtitleFilter(std::string_view srtPath) {
    // First the option value (its separators and quotes), then the whole filter description.
    const std::string value = Escape(srtPath, "\\':=");
    return "subtitles=" + Escape("filename=" + value, "\\'[],;");
}

}  // namespace ferrodot
