#include "parsing_service/idle_memory_return.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "os/memory_return.h"

namespace ferrodot::parsing {
namespace {

constexpr std::size_t kLarge = kLargeFreeBytes;

// One step of a service's answers: an answer begins (B), ends (E), or bytes are freed (F).
struct Step {
    char what;
    std::size_t bytes = 0;
};

struct Case {
    std::string name;
    std::vector<Step> steps;
    std::vector<int> givenBack;  // times the memory went back, after each step
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class IdleMemoryReturnTest : public ::testing::TestWithParam<Case> {};

TEST_P(IdleMemoryReturnTest, GivesMemoryBackWhenTheLastAnswerEndsAfterLargeFrees) {
    int givenBack = 0;
    IdleMemoryReturn memory([&] { ++givenBack; });
    const Case& c = GetParam();
    ASSERT_EQ(c.steps.size(), c.givenBack.size());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        if (step.what == 'B') memory.Begin();
        if (step.what == 'E') memory.End();
        if (step.what == 'F') memory.Freed(step.bytes);
        EXPECT_EQ(givenBack, c.givenBack[i]) << "after step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, IdleMemoryReturnTest,
    ::testing::Values(Case{"OneLargeAnswer", {{'B'}, {'F', kLarge}, {'E'}}, {0, 0, 1}},
                      Case{"SmallAnswersNever",
                           {{'B'}, {'F', 4096}, {'E'}, {'B'}, {'F', 4096}, {'E'}},
                           {0, 0, 0, 0, 0, 0}},
                      // Another answer still being built would take the memory back at once.
                      Case{"OnlyOnceTheLastOverlappingAnswerEnds",
                           {{'B'}, {'B'}, {'F', kLarge}, {'E'}, {'F', 100}, {'E'}},
                           {0, 0, 0, 0, 0, 1}},
                      Case{"FreesAddUpAcrossAnswers",
                           {{'B'}, {'F', kLarge / 2}, {'E'}, {'B'}, {'F', kLarge / 2}, {'E'}},
                           {0, 0, 0, 0, 0, 1}},
                      Case{"CountsAgainAfterGivingBack",
                           {{'B'}, {'F', 3 * kLarge}, {'E'}, {'B'}, {'F', kLarge / 2}, {'E'}},
                           {0, 0, 1, 1, 1, 1}},
                      // A cache drops answers while a small one is built.
                      Case{"ADropDuringASmallAnswer",
                           {{'B'}, {'F', 2 * kLarge}, {'F', 300}, {'E'}},
                           {0, 0, 0, 1}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace ferrodot::parsing
