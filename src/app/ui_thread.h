#pragma once

#include <functional>

namespace ferrodot {

// Carries work to the UI thread. Post never blocks; the work runs later on the UI thread, in
// the order posted. Work still waiting when the receiver goes away is dropped.
class UiThread {
  public:
    virtual ~UiThread() = default;
    virtual void Post(std::function<void()> work) = 0;
};

}  // namespace ferrodot
