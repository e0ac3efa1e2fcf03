/*
 * Cuts pieces at each '\n', keeping an unfinished tail for the next Feed; Finish must follow the
 * last Feed.
 */
#include "os/line_splitter.h"

#include <utility>

namespace ferrodot {

LineSplitter::LineSplitter(OnLine onLine) : onLine_(std::move(onLine)) {}

void LineSplitter::Feed(std::string_view piece) {
    for (;;) {
        const std::size_t end = piece.find('\n');
        if (end == std::string_view::npos) break;
        if (partial_.empty()) {
            onLine_(piece.substr(0, end));
        } else {
            // After Feed("ab") and Feed("c\nd"), this hands on "abc", and "d" then waits in
            // partial_.
            partial_.append(piece.substr(0, end));
            onLine_(partial_);
            partial_.clear();
        }
        piece.remove_prefix(end + 1);
    }
    partial_.append(piece);
}

void LineSplitter::Finish() {
    if (partial_.empty()) return;
    onLine_(partial_);
    partial_.clear();
}

}  // namespace ferrodot
