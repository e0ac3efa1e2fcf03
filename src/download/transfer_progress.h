#pragma once

#include <string_view>

namespace ferrodot {

// Follows a downloader's progress output chunk by chunk and keeps the latest whole percentage.
class TransferProgress {
  public:
    virtual ~TransferProgress() = default;
    virtual void Feed(std::string_view chunk) = 0;
    virtual int Percent() const = 0;
    // The downloader has ended: its stream counts as done for the status text.
    virtual void Finish() = 0;
};

}  // namespace ferrodot
