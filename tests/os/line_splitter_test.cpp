/*
 * Feeds text to a LineSplitter piece by piece, calls Finish, and compares the lines its callback
 * collected.
 */
#include "os/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrodot {
namespace {

// However the text is cut into pieces, the same lines come out.
TEST(LineSplitter, GivesTheSameLinesForEveryCut) {
    // Has an empty line, a "\r", which stays with its line, and a last line without a break, which
    // needs Finish to come out.
    const std::string text = "one\n\ntwo\r\nthree";
    const std::vector<std::string> expected = {"one", "", "two\r", "three"};
    // From single characters to all 15 at once. Pieces of 4 are "one\n", "\ntw", "o\r\nt" and
    // "hree", so lines start and end inside pieces.
    for (std::size_t size = 1; size <= text.size(); ++size) {
        std::vector<std::string> lines;
        LineSplitter splitter([&lines](std::string_view line) { lines.emplace_back(line); });
        for (std::size_t at = 0; at < text.size(); at += size)
            splitter.Feed(std::string_view(text).substr(at, size));
        splitter.Finish();
        EXPECT_EQ(lines, expected) << "pieces of " << size;
    }
}

TEST(LineSplitter, TextEndingInABreakHasNoEmptyLastLine) {
    std::vector<std::string> lines;
    LineSplitter splitter([&lines](std::string_view line) { lines.emplace_back(line); });
    splitter.Feed("a\n");
    splitter.Finish();
    EXPECT_EQ(lines, std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace ferrodot
