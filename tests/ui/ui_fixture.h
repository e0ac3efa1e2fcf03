#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/fixed_clock.h"

namespace ferrodot::test {

// Lets queued calls and deferred deletes run.
inline void ProcessEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, 0);
}

// Lets queued calls run until `done` holds; false once `seconds` have passed without it.
inline bool WaitUntil(const std::function<bool()>& done, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace ferrodot::test
