/*
 * Estimates a transfer's speed and time left from timed byte counts and formats both for display.
 * Add keeps a sliding window of samples, BytesPerSecond divides the growth across it by its span,
 * and SecondsLeft applies that speed to what the streams still lack. A value that can't be known
 * yet is nullopt, and SpeedColumnText leaves it out.
 */
#include "download/download_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ferrodot {
namespace {

constexpr double kWindowSeconds = 5.0;  // the speed follows changes without jumping
constexpr std::size_t kMaxSamples = 64;

}  // namespace

std::string SpeedText(double bytesPerSecond) {
    char text[32];
    const double kb = std::max(0.0, bytesPerSecond) / 1024.0;
    // The unit changes at 1000 KB although a MB is 1024 KB, so 1000 KB prints as 1.0 MB/s.
    if (kb < 1000.0)
        std::snprintf(text, sizeof text, "%.0f KB/s", kb);
    else
        std::snprintf(text, sizeof text, "%.1f MB/s", kb / 1024.0);
    return text;
}

std::string TimeLeftText(double seconds) {
    // Rounding comes before the split, so 59.6 seconds gives 01:00 and not 00:60.
    const long long total = std::llround(std::max(0.0, seconds));
    char text[32];
    if (total < 3600)
        std::snprintf(text, sizeof text, "%02lld:%02lld", total / 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    return text;
}

void TransferRate::Add(double seconds, std::uint64_t bytes) {
    // A file that shrank was started over: what came before says nothing about this speed.
    if (!samples_.empty() && bytes < samples_.back().bytes) samples_.clear();
    samples_.push_back({seconds, bytes});
    // The oldest sample goes once the second is 5 seconds old, so the window still spans that
    // long: with samples at 0, 3, 6 and 8, adding 8 drops 0.
    while (samples_.size() > kMaxSamples ||
           (samples_.size() > 2 && seconds - samples_[1].seconds >= kWindowSeconds))
        samples_.pop_front();
}

std::optional<double> TransferRate::BytesPerSecond() const {
    if (samples_.size() < 2) return std::nullopt;
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    const double span = last.seconds - first.seconds;
    if (span <= 0.0) return std::nullopt;
    // Add clears the window when the count shrinks, so this unsigned subtraction can't wrap.
    return static_cast<double>(last.bytes - first.bytes) / span;
}

std::optional<double> TransferRate::SecondsLeft(const std::vector<StreamShare>& streams) const {
    const std::optional<double> speed = BytesPerSecond();
    if (!speed || *speed <= 0.0 || streams.empty()) return std::nullopt;
    // Each file by itself: a small audio stream done early says nothing of the video's rest.
    double left = 0.0;
    for (const StreamShare& stream : streams) {
        if (stream.percent <= 0) return std::nullopt;
        if (stream.percent >= 100) continue;
        // Scales the bytes on disk by the share missing: 30 MB at 60 percent leaves 30 * 40 / 60 =
        // 20 MB. A share of 0 has returned above, so the divisor isn't zero.
        left += static_cast<double>(stream.bytes) * (100 - stream.percent) / stream.percent;
    }
    if (left <= 0.0) return std::nullopt;
    return left / *speed;
}

std::string SpeedColumnText(const TaskState& state) {
    if (state.phase != TaskPhase::Downloading || !state.bytesPerSecond) return {};
    std::string text = SpeedText(*state.bytesPerSecond);
    if (state.secondsLeft) text += " " + TimeLeftText(*state.secondsLeft);
    return text;
}

}  // namespace ferrodot
