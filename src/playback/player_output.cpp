/*
 * Boils the player's output, which arrives in chunks cut at any byte, down to one message for the
 * log. Add splits it into lines and keeps just the latest line worth quoting and whether a status
 * line came. Failure, asked after the last Add, weighs both against the exit code and lets Reason
 * shorten the quoted line.
 */
#include "playback/player_output.h"

#include <cstddef>

#include "net/ascii_text.h"

namespace ferrodot {

namespace {

constexpr std::size_t kMaxLine = 1024;
constexpr std::size_t kMaxReason = 300;

bool IsStatusLine(std::string_view line) {
    return line.find("aq=") != std::string_view::npos && line.find("vq=") != std::string_view::npos;
}

// Ends an address in a message: a blank, a quote, or the ": " before the message proper.
bool EndsAddress(std::string_view line, std::size_t at) {
    const char c = line[at];
    if (c == ' ' || c == '\t' || c == '\'' || c == '"') return true;
    return c == ':' && (at + 1 == line.size() || line[at + 1] == ' ');
}

// The line for the log: each address without its query and fragment ("?…" instead), control
// bytes as blanks, at most kMaxReason bytes, not cutting a character in two.
std::string Reason(std::string_view line) {
    std::string out;
    bool inAddress = false;
    bool skipping = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (EndsAddress(line, i)) {
            inAddress = skipping = false;
        } else if (line.substr(i, 3) == "://") {
            inAddress = true;
        } else if (inAddress && !skipping && (c == '?' || c == '#')) {
            out += "?…";
            skipping = true;
        }
        if (skipping) continue;
        out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c);
    }
    if (out.size() > kMaxReason) {
        // out[cut] is the first byte dropped; while it is a UTF-8 continuation byte, the cut would
        // split a character, so it moves back.
        std::size_t cut = kMaxReason;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return std::string(Trim(out, " "));
}

}  // namespace

void PlayerOutput::Add(std::string_view chunk) {
    for (const char c : chunk) {
        // A lone carriage return ends a line too; the empty line between "\r" and "\n" changes
        // nothing.
        if (c != '\r' && c != '\n') {
            // Bytes past the limit are dropped, so output without line breaks cannot grow the
            // buffer further.
            if (partial_.size() < kMaxLine) partial_.push_back(c);
            continue;
        }
        if (IsStatusLine(partial_)) {
            played_ = true;
        } else if (!Trim(partial_, kSpaceAndControls).empty()) {
            lastLine_ = partial_;
        }
        partial_.clear();
    }
}

std::optional<std::string> PlayerOutput::Failure(int exitCode) const {
    std::string line = lastLine_;
    // Last words without a line break are newer than lastLine_ and win over it.
    if (!Trim(partial_, kSpaceAndControls).empty() && !IsStatusLine(partial_)) line = partial_;
    std::string reason = Reason(line);
    if (exitCode != 0) {
        return "播放器出错（退出码 " + std::to_string(exitCode) + "）" +
               (reason.empty() ? "" : "：" + reason);
    }
    if (played_ || reason.empty()) return std::nullopt;
    return "播放器出错：" + reason;
}

}  // namespace ferrodot
