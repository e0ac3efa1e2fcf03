#include "download/download_progress.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "download/task_status.h"

namespace ferrodot {
namespace {

constexpr double kWindowSeconds = 5.0;  // the speed follows changes without jumping
constexpr std::size_t kMaxSamples = 64;

// The number right after `prefix` at `text`'s start and the rest after it, or nullopt.
std::optional<int> NumberAfter(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
    text.remove_prefix(prefix.size());
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || value < 0 || value > 100) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

}  // namespace

std::optional<int> DownloadPercent(std::string_view status) {
    std::string_view rest = status;
    if (const auto video = NumberAfter(rest, "下载中(V:")) {
        const auto audio = NumberAfter(rest, "%)(A:");
        if (audio && rest == "%)") return (*video + *audio) / 2;
        return std::nullopt;
    }
    rest = status;
    if (const auto mirror = NumberAfter(rest, "下载中(")) {
        if (rest == "%) [镜像]") return *mirror;
    }
    return std::nullopt;
}

bool IsActiveStatus(std::string_view status) {
    namespace s = task_status;
    return status == s::kQueued ||
           status.substr(0, std::string_view(s::kDownloading).size()) == s::kDownloading ||
           status == s::kFetchingSubtitle || status == s::kMerging || status == s::kCleaning;
}

std::string SpeedText(double bytesPerSecond) {
    char text[32];
    const double kb = std::max(0.0, bytesPerSecond) / 1024.0;
    if (kb < 1000.0)
        std::snprintf(text, sizeof text, "%.0f KB/s", kb);
    else
        std::snprintf(text, sizeof text, "%.1f MB/s", kb / 1024.0);
    return text;
}

std::string TimeLeftText(double seconds) {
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
    while (samples_.size() > kMaxSamples ||
           (samples_.size() > 2 && seconds - samples_[1].seconds >= kWindowSeconds))
        samples_.pop_front();
}

std::string TransferRate::Text(std::optional<int> percent) const {
    if (samples_.size() < 2) return {};
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    const double span = last.seconds - first.seconds;
    if (span <= 0.0) return {};
    const double speed = static_cast<double>(last.bytes - first.bytes) / span;
    std::string text = SpeedText(speed);
    if (percent && *percent > 0 && *percent < 100 && speed > 0.0) {
        const double left = static_cast<double>(last.bytes) * (100 - *percent) / *percent;
        text += " " + TimeLeftText(left / speed);
    }
    return text;
}

}  // namespace ferrodot
