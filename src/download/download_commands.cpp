#include "download/download_commands.h"

#include <algorithm>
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

ProcessCommand WgetCommand(const std::string& wgetPath, const std::string& workingDirectory,
                           const std::string& address, const std::string& output,
                           const std::string& referer, const TransferLimits& limits) {
    ProcessCommand command;
    command.program = wgetPath;
    command.workingDirectory = workingDirectory;
    command.captureOutput = true;
    command.extraEnvironment = {"LC_ALL=C"};
    command.standardInput = address + "\n";
    command.endsWithProgram = true;
    command.args = {"wget", "-c", "--prefer-family=IPv4", "-U", kDownloadUserAgent};
    if (!referer.empty()) {
        command.args.push_back("--header");
        command.args.push_back("Referer: " + referer);
    }
    if (limits.bytesPerSecond > 0)
        command.args.push_back("--limit-rate=" + std::to_string(limits.bytesPerSecond));
    const std::string stall = std::to_string(limits.stallSeconds);
    command.args.insert(command.args.end(), {"--progress=bar:force:noscroll", "--timeout=" + stall,
                                             "--tries=" + std::to_string(limits.tries),
                                             "--waitretry=1", "-O", output, "-i", "-"});
    return command;
}

ProcessCommand Aria2cCommand(const std::string& aria2cPath, const std::string& workingDirectory,
                             const std::string& address, const std::string& folder,
                             const std::string& fileName, const std::string& referer,
                             int connections, const TransferLimits& limits, int ownerPid) {
    const std::string n = std::to_string(std::clamp(connections, 1, kMaxConnections));
    const std::string stall = std::to_string(limits.stallSeconds);
    ProcessCommand command;
    command.program = aria2cPath;
    command.workingDirectory = workingDirectory;
    command.captureOutput = true;
    command.extraEnvironment = {"LC_ALL=C"};
    // An input line's own options follow it, indented; the name is not taken from the arguments
    // when the address comes this way.
    command.standardInput = address + "\n out=" + fileName + "\n";
    command.endsWithProgram = true;
    // No configuration file of the user's, no renamed copies beside a partial file, and the
    // control file saved every second so that a killed download resumes where it was.
    command.args = {"aria2c",
                    "--no-conf=true",
                    "-c",
                    "--file-allocation=none",
                    "--auto-file-renaming=false",
                    "--auto-save-interval=1",
                    "-x",
                    n,
                    "-s",
                    n,
                    "-k",
                    "1M",
                    "-U",
                    kDownloadUserAgent};
    if (!referer.empty()) {
        command.args.push_back("--header");
        command.args.push_back("Referer: " + referer);
    }
    if (limits.bytesPerSecond > 0)
        command.args.push_back("--max-download-limit=" + std::to_string(limits.bytesPerSecond));
    command.args.insert(
        command.args.end(),
        {"--timeout=" + stall, "--connect-timeout=" + stall,
         "--max-tries=" + std::to_string(limits.tries), "--retry-wait=1", "--summary-interval=0",
         "--console-log-level=warn", "--enable-color=false", "--download-result=hide",
         // Its progress goes to stdout in blocks when that is a pipe, to stderr line by line.
         "--stderr=true", "-d", folder, "-i", "-",
         // It ignores a closed pipe, so it is told to end with its owner, also after a SIGKILL.
         "--stop-with-process=" + std::to_string(ownerPid)});
    return command;
}

ProcessCommand FfmpegCommand(const std::string& ffmpegPath, const std::string& workingDirectory,
                             const std::vector<std::string>& inputs,
                             const std::vector<std::string>& options, const std::string& output) {
    ProcessCommand command;
    command.program = ffmpegPath;
    command.workingDirectory = workingDirectory;
    command.captureOutput = true;  // its last message says why a join failed
    command.endsWithProgram = true;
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
