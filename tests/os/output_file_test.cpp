/*
 * Lets shell children write both their output streams into an OutputFile and reads the text back
 * with TakeNew while they run or after they end. The descriptor goes to the child at its start;
 * from then on reader and child do not depend on each other.
 */
#include "os/output_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "os/process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<ChildProcess> Shell(const std::string& script, NativeHandle outputFile) {
    ProcessCommand command;
    command.program = "/bin/sh";
    command.args = {"sh", "-c", script};
    command.outputFile = outputFile;
    return ChildProcess::Start(command);
}

TEST(OutputFileTest, TakesBothStreamsAndLeavesNoFileBehind) {
    test::TempDir tmp;
    // The file is made under TMPDIR, so the empty folder at the end shows that it has no name
    // there even while it is open.
    test::ScopedEnv tmpdir("TMPDIR", tmp.path());
    auto file = OutputFile::Create();
    ASSERT_NE(file, nullptr);
    auto child = Shell("echo out; echo err >&2", file->Descriptor());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Wait(), 0);
    EXPECT_EQ(file->TakeNew(), "out\nerr\n");
    // Text already taken is not handed out again.
    EXPECT_EQ(file->TakeNew(), "");
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(OutputFileTest, AChildOutlivesItsReader) {
    // Through a pipe, the late write would end the child (SIGPIPE) once the reader is gone.
    auto file = OutputFile::Create();
    ASSERT_NE(file, nullptr);
    auto child = Shell("sleep 0.3; echo late; exit 7", file->Descriptor());
    ASSERT_NE(child, nullptr);
    // Dropped while the child still sleeps, so "echo late" runs without a reader; code 7 shows
    // that the shell got past it.
    file.reset();
    EXPECT_EQ(child->Wait(), 7);
}

TEST(OutputFileTest, AChildThatTalksForHoursKeepsTheFileSmall) {
    auto file = OutputFile::Create();
    ASSERT_NE(file, nullptr);
    // 4 MiB of status lines, then, after a pause, the line that tells why it ended.
    auto child = Shell("head -c 4194304 /dev/zero | tr '\\0' s; sleep 0.3; echo; echo last",
                       file->Descriptor());
    ASSERT_NE(child, nullptr);
    std::string recent;
    auto take = [&] {
        recent += file->TakeNew();
        // Keeps just the tail, since the last line may be spread over several takes.
        if (recent.size() > 64) recent.erase(0, recent.size() - 64);
    };
    while (!child->WaitFor(10ms)) take();
    // Text written between the last take and the child's end is still waiting in the file.
    take();
    EXPECT_TRUE(recent.ends_with("s\nlast\n")) << recent;
    struct stat info {};
    ASSERT_EQ(fstat(static_cast<int>(file->Descriptor()), &info), 0);
    // More than 4194304 bytes went through, so the size stays under 1048576 only if the file is
    // cut back along the way.
    EXPECT_LT(info.st_size, 1024 * 1024);
}

}  // namespace
}  // namespace ferrodot
