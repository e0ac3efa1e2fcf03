/*
 * Feed parses the newest percentage out of chunked output, and Finish forces 100 whatever was
 * parsed.
 */
#pragma once

#include <string>
#include <string_view>

#include "download/transfer_progress.h"

namespace ferrodot {

// wget's progress output (LC_ALL=C, --progress=bar:force:noscroll).
class WgetProgress final : public TransferProgress {
  public:
    void Feed(std::string_view chunk) override;
    int Percent() const override { return percent_; }
    void Finish() override { percent_ = 100; }

  private:
    // Text since the last line break, so "4" then "2%[" still gives 42.
    std::string carry_;
    int percent_ = 0;
};

}  // namespace ferrodot
