#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ferrodot {

// Cuts text that arrives in pieces of any size into '\n'-ended lines, each handed on without
// its '\n' as soon as it is complete, so that a long file is never held whole.
class LineSplitter {
  public:
    using OnLine = std::function<void(std::string_view)>;

    explicit LineSplitter(OnLine onLine);

    void Feed(std::string_view piece);
    // Hands on a last line that has no '\n' after it.
    void Finish();

  private:
    OnLine onLine_;
    std::string partial_;  // the start of a line whose '\n' has not come yet
};

}  // namespace ferrodot
