#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>

#include "program_process.h"

namespace ferrodot {
namespace {

using test::ProgramProcessTest;

// Printed and ended at once: on a desktop platform with no display to reach, which a window
// would need, and while another copy runs, which a normal start would bring forward instead.
TEST_F(ProgramProcessTest, HelpAndVersionPrintAndEndWithoutAWindow) {
    QProcess* running = Start();
    ASSERT_TRUE(running->waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return LockOwner() == running->processId(); }));

    QProcessEnvironment noDisplay = environment;
    noDisplay.insert("QT_QPA_PLATFORM", "xcb");
    noDisplay.remove("DISPLAY");
    noDisplay.remove("WAYLAND_DISPLAY");
    const struct {
        const char* argument;
        const char* startsWith;
    } cases[] = {{"--help", "用法：ferrodot [选项]\n"}, {"--version", "Ferrodot SE "}};
    for (const auto& c : cases) {
        QProcess* info = Start(noDisplay, {"-e", c.argument});
        ASSERT_TRUE(info->waitForFinished(30000)) << c.argument;
        EXPECT_EQ(info->exitStatus(), QProcess::NormalExit) << c.argument;
        EXPECT_EQ(info->exitCode(), 0) << c.argument;
        const std::string out = info->readAllStandardOutput().toStdString();
        EXPECT_TRUE(out.starts_with(c.startsWith)) << out;
        EXPECT_TRUE(info->readAllStandardError().isEmpty()) << c.argument;
    }
    EXPECT_EQ(running->state(), QProcess::Running);
    EXPECT_EQ(LockOwner(), running->processId());
}

}  // namespace
}  // namespace ferrodot
