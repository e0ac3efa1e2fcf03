#pragma once

#include <string>
#include <string_view>

#include "download/transfer_progress.h"

namespace ferrodot {

// aria2c's console readout (LC_ALL=C, on stderr), one line a second such as
// "[#2089b0 3.8MiB/28MiB(13%) CN:4 DL:4.1MiB ETA:5s]". A readout without a percentage (the size is
// not known yet) keeps the last one; log lines between the readouts are passed over.
class Aria2cProgress final : public TransferProgress {
  public:
    void Feed(std::string_view chunk) override;
    int Percent() const override { return percent_; }
    void Finish() override { percent_ = 100; }

  private:
    void TakeLine(std::string_view line);

    std::string carry_;
    int percent_ = 0;
};

}  // namespace ferrodot
