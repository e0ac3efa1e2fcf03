#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>

namespace ferrodot::parsing {

// Gives the memory that large answers leave free in the heap back to the system once no answer
// is being built any more. Not sooner: the answers still being built would at once take it
// back, page by page, and every answer would pay a walk of the heap.
class IdleMemoryReturn {
  public:
    // `giveBack` hands the free memory back (ReturnFreedMemory).
    explicit IdleMemoryReturn(std::function<void()> giveBack) : giveBack_(std::move(giveBack)) {}

    // Brackets the building of one answer; see Answer.
    void Begin();
    void End();
    // `bytes` were freed in the heap: what an answer took to build, answers dropped from a cache.
    void Freed(std::size_t bytes);

    // Begin and End for one answer's scope.
    class Answer {
      public:
        explicit Answer(IdleMemoryReturn& memory) : memory_(memory) { memory_.Begin(); }
        ~Answer() { memory_.End(); }
        Answer(const Answer&) = delete;
        Answer& operator=(const Answer&) = delete;

      private:
        IdleMemoryReturn& memory_;
    };

  private:
    const std::function<void()> giveBack_;
    std::mutex mutex_;
    int building_ = 0;
    std::size_t freed_ = 0;  // since the memory last went back
};

}  // namespace ferrodot::parsing
