#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "download/task_state.h"

namespace ferrodot {

// "512 KB/s", "3.2 MB/s".
std::string SpeedText(double bytesPerSecond);
// "00:12", "59:59", "1:02:03".
std::string TimeLeftText(double seconds);
// The "速度" column of a downloading row: "3.2 MB/s 00:12", the speed alone while the time left
// is unknown, "" before the speed is known and outside the download.
std::string SpeedColumnText(const TaskState& state);

// One file of a download: the bytes it has on disk and the share of it done (0 to 100), as its
// downloader says.
struct StreamShare {
    std::uint64_t bytes = 0;
    int percent = 0;
};

// Speed and time left of one download from samples of the bytes its files have on disk.
class TransferRate {
  public:
    void Add(double seconds, std::uint64_t bytes);
    // The speed over the last few seconds; nullopt until two samples lie apart.
    std::optional<double> BytesPerSecond() const;
    // The time left at that speed for what each file still lacks, its size judged from its
    // bytes and its share; nullopt while a file's share is not known yet (0) or all are done.
    std::optional<double> SecondsLeft(const std::vector<StreamShare>& streams) const;

  private:
    struct Sample {
        double seconds;
        std::uint64_t bytes;
    };
    std::deque<Sample> samples_;
};

}  // namespace ferrodot
