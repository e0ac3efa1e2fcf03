#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace ferrodot {

// The share of a download done, read back from a row's status text ("下载中(V:40%)(A:50%)" gives
// 45, "下载中(45%) [镜像]" gives 45); nullopt for every other status.
std::optional<int> DownloadPercent(std::string_view status);

// Whether a row with this status still waits or works (queued, downloading, joining, ...).
bool IsActiveStatus(std::string_view status);

// "512 KB/s", "3.2 MB/s".
std::string SpeedText(double bytesPerSecond);
// "00:12", "59:59", "1:02:03".
std::string TimeLeftText(double seconds);

// Speed and time left of one download from samples of the bytes it has on disk.
class TransferRate {
  public:
    void Add(double seconds, std::uint64_t bytes);
    // "3.2 MB/s 00:12": the speed over the last few seconds and, with a percentage between 1 and
    // 99, the time left at that speed; "" until two samples lie apart.
    std::string Text(std::optional<int> percent) const;

  private:
    struct Sample {
        double seconds;
        std::uint64_t bytes;
    };
    std::deque<Sample> samples_;
};

}  // namespace ferrodot
