/*
 * Checks functions that treat a string as lines separated by CR LF and numbered from 1. CountLines
 * and GetLine read such text, while DeleteLine and ReplaceLine return an edited copy. Their views
 * of line ends differ slightly, and the tables fix those differences.
 */
#include "net/record_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrodot {
namespace {

struct LinesCase {
    std::string text;
    long long count;
    std::vector<std::string> lines;  // GetLine 1..n, and "" beyond
};

// The count is one more than the number of LF characters, or 0 for empty text. It can therefore
// exceed the lines that GetLine finds: "A\nB\r\nC" counts 3 but splits into 2.
const LinesCase kLinesCases[] = {
    {"", 0, {}},
    {"A", 1, {"A"}},
    {"A\r\nB", 2, {"A", "B"}},
    {"A\r\nB\r\n", 3, {"A", "B"}},  // three lines counted, the third is empty
    {"A\r\n\r\nB", 3, {"A", "", "B"}},
    {"\r\n", 2, {""}},
    {"\r\n\r\n", 3, {"", ""}},
    {"A\nB\r\nC", 3, {"A\nB", "C"}},  // a lone LF counts but does not split
    {"A\rB", 1, {"A\rB"}},
    {"中\r\n文", 2, {"中", "文"}},
};

TEST(RecordLines, CountAndGet) {
    for (const auto& c : kLinesCases) {
        EXPECT_EQ(CountLines(c.text), c.count) << c.text;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(GetLine(c.text, static_cast<long long>(i + 1)), c.lines[i]) << c.text;
        }
        // A line past the end reads the same as an empty one, so "" alone does not prove that the
        // line exists.
        EXPECT_EQ(GetLine(c.text, static_cast<long long>(c.lines.size() + 1)), "") << c.text;
        EXPECT_EQ(GetLine(c.text, 0), "") << c.text;
        EXPECT_EQ(GetLine(c.text, -1), "") << c.text;
    }
}

// One edit of line n, with the whole text that must come back.
struct EditCase {
    std::string text;
    long long n;
    std::string expected;
};

TEST(RecordLines, DeleteLine) {
    const EditCase cases[] = {
        {"A", 1, ""},
        {"A", 2, "A"},
        {"A", 0, "A"},
        {"", 1, ""},
        {"X\r\nY\r\nZ", 1, "Y\r\nZ"},
        {"X\r\nY\r\nZ", 2, "X\r\nZ"},
        {"X\r\nY\r\nZ", 3, "X\r\nY"},
        {"X\r\nY\r\nZ", 4, "X\r\nY\r\nZ"},
        {"X\r\nY\r\n", 2, "X"},  // no CR LF after the last line
        {"X\r\nY\r\n", 9, "X\r\nY"},
        {"X\r\n\r\nZ", 2, "X\r\nZ"},  // an empty line is a line
    };
    for (const auto& c : cases) EXPECT_EQ(DeleteLine(c.text, c.n), c.expected) << c.text << c.n;
}

TEST(RecordLines, ReplaceLine) {
    const EditCase cases[] = {
        {"X\r\nY\r\nZ", 2, "X\r\nW\r\nZ"},
        {"X\r\nY\r\nZ", 1, "W\r\nY\r\nZ"},
        {"X\r\nY\r\nZ", 3, "X\r\nY\r\nW"},
        {"X\r\nY\r\n", 2, "X\r\nW"},
        {"X\r\n\r\nZ", 2, "X\r\nW\r\nZ"},
        {"A", 1, "W"},
        // No line n: the text stays exactly as it was.
        {"X\r\nY\r\nZ", 4, "X\r\nY\r\nZ"},
        {"X\r\nY\r\nZ", 0, "X\r\nY\r\nZ"},
        {"X\r\nY\r\nZ", -1, "X\r\nY\r\nZ"},
        {"X\r\nY\r\n", 3, "X\r\nY\r\n"},
        {"", 1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplaceLine(c.text, c.n, "W"), c.expected) << c.text << c.n;
    }
    // Replacing with "" empties the line but keeps its break, so later lines keep their numbers,
    // unlike with DeleteLine.
    EXPECT_EQ(ReplaceLine("X\r\nY", 1, ""), "\r\nY");
}

}  // namespace
}  // namespace ferrodot
