#pragma once

#include <string>
#include <string_view>

namespace ferrodot {

// Follows wget's progress output (LC_ALL=C, --progress=bar:force:noscroll) chunk by chunk and
// keeps the latest whole percentage.
class WgetProgress {
  public:
    void Feed(std::string_view chunk);
    int Percent() const { return percent_; }
    void Finish() { percent_ = 100; }

  private:
    std::string carry_;
    int percent_ = 0;
};

}  // namespace ferrodot
