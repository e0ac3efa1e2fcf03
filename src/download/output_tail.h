#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ferrodot {

// The last few KiB of what a child process wrote, kept so that a failure can say what the
// process said last. Progress redraws pass through it too; they are skipped when reading lines.
class OutputTail {
  public:
    static constexpr std::size_t kLimit = 8192;

    void Feed(std::string_view chunk) {
        text_.append(chunk);
        if (text_.size() > kLimit) text_.erase(0, text_.size() - kLimit);
    }
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
};

}  // namespace ferrodot
