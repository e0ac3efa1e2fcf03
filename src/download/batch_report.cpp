/*
 * Turns the refusals and archive count of a batch into one message: refusals first, then the
 * videos already recorded, with a blank line between when both exist.
 */
#include "download/batch_report.h"

#include <algorithm>
#include <cstddef>

namespace ferrodot {

namespace {

constexpr std::size_t kNamedRefusals = 10;

}  // namespace

std::optional<std::string> BatchReportText(const BatchReport& report) {
    std::string text;
    if (!report.refused.empty()) {
        text = "以下 " + std::to_string(report.refused.size()) + " 个视频未能加入队列：";
        // With 12 refusals, ten are listed and the last line counts the other 2; with ten or fewer
        // that line is left out.
        const std::size_t named = std::min(report.refused.size(), kNamedRefusals);
        for (std::size_t i = 0; i < named; ++i) text += "\n" + report.refused[i];
        if (report.refused.size() > named)
            text += "\n……另有 " + std::to_string(report.refused.size() - named) + " 个";
    }
    if (report.archived > 0) {
        if (!text.empty()) text += "\n\n";
        text += std::to_string(report.archived) + " 个视频已在下载记录中，已跳过";
    }
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace ferrodot
