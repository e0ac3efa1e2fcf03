#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ferrodot {

// What one batch of queuing by hand left out, said in one box at its end.
struct BatchReport {
    std::vector<std::string> refused{};  // "“title”：why", one per video or part not queued
    int archived = 0;  // videos passed over because the download record holds them
};

// The box's text, or nullopt when the batch left nothing out. At most ten refusals are named,
// the rest counted.
std::optional<std::string> BatchReportText(const BatchReport& report);

}  // namespace ferrodot
