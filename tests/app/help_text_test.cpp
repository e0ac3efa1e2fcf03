/*
 * Feeds argument lists to InformationRequested and checks whether it returns text to print or
 * nothing, and that the help names the options.
 */
#include "app/help_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrodot {
namespace {

TEST(HelpText, HelpAndVersionAreAnsweredOthersAreNot) {
    // The first of the two flags decides: {"-e", "--version", "--help"} gives the version and
    // {"-a", "--help", "--version"} the help. Names must match exactly, so "--HELP" and
    // "--version=1" give nothing.
    const struct {
        std::vector<std::string> arguments;
        const char* startsWith;  // nullptr: nothing to print, the program starts
    } cases[] = {
        {{"--help"}, "用法：ferrodot [选项]\n"},
        {{"-e", "--version", "--help"}, "Ferrodot SE 6.5\n"},
        {{"-a", "--help", "--version"}, "用法："},
        {{"--version"}, "Ferrodot SE 6.5\n"},
        {{}, nullptr},
        {{"-a", "-e"}, nullptr},
        {{"--HELP", "-help", "/?", "--version=1", "-h"}, nullptr},
    };
    for (const auto& c : cases) {
        const auto text = InformationRequested(c.arguments, "6.5");
        ASSERT_EQ(text.has_value(), c.startsWith != nullptr);
        if (text) {
            EXPECT_TRUE(text->starts_with(c.startsWith)) << *text;
        }
    }
    // Safe to dereference here, because the loop's ASSERT has already ended the test if --help
    // gave no text.
    const std::string help = *InformationRequested({"--help"}, "6.5");
    for (const char* option : {"--autoTask", "-a,", "--autoExit", "-e,", "--help", "--version"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace ferrodot
