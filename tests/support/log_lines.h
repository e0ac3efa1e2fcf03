#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "app/logger.h"

namespace ferrodot::test {

// Collects the logger's finished lines ("[hh:mm:ss LEVEL] message"); safe from any thread.
class LogLines final : public LogSink {
  public:
    void AppendLogLine(const std::string& line) override {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    // The lines without their time stamps: "LEVEL] message".
    std::vector<std::string> Messages() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const std::string& line : lines_) {
            const std::size_t space = line.find(' ');
            out.push_back(space == std::string::npos ? line : line.substr(space + 1));
        }
        return out;
    }
    bool Has(const std::string& levelAndMessage) const {
        const auto messages = Messages();
        return std::find(messages.begin(), messages.end(), levelAndMessage) != messages.end();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace ferrodot::test
