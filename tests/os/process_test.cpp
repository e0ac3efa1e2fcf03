/*
 * Starts real system programs and checks how ChildProcess and its companions run, feed, read, end
 * and reap them. Command builds the request, Start gives a handle or nullptr, and ReadAll gathers
 * the captured output before the exit code is taken. A handle dropped before its child has ended
 * leaves the child to a reaper, a background thread or a single sweep, and several tests cover
 * that handover. The lookup tests then cover finding, launching and recognising processes by pid,
 * name and folder.
 */
#include "os/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/background_threads.h"
#include "os/child_reaper.h"
#include "support/temp_dir.h"

namespace ferrodot {
namespace {

using namespace std::chrono_literals;

// The first of args is the name the program sees as its own, not its first real argument.
ProcessCommand Command(std::string program, std::vector<std::string> args, bool capture = false) {
    ProcessCommand command;
    command.program = std::move(program);
    command.args = std::move(args);
    command.captureOutput = capture;
    return command;
}

// All output until the child closes it.
std::string ReadAll(ChildProcess& child) {
    std::string all;
    // Counts empty reads in a row. 100 of them at up to 100 ms each end the loop after about 10
    // seconds of silence, so a child that hangs cannot hold the test for ever.
    for (int idle = 0; idle < 100;) {
        const std::string chunk = child.ReadOutput(100ms);
        if (chunk.empty() && !child.IsAlive()) {
            // The child may have written something between the empty read and its end; without
            // this last read that text would be lost.
            all += child.ReadOutput(0ms);
            break;
        }
        chunk.empty() ? ++idle : idle = 0;
        all += chunk;
    }
    return all;
}

TEST(ChildProcessTest, MissingProgramGivesNothing) {
    test::TempDir dir;
    test::WriteFile(dir / "not-executable", "#!/bin/sh\n");
    // A missing file, a file without the execute permission and a folder. Start itself reports
    // these with nullptr, so the caller never gets a child that fails only later.
    for (const std::string& program : {dir / "missing", dir / "not-executable", dir.path()}) {
        EXPECT_EQ(ChildProcess::Start(Command(program, {"x"})), nullptr) << program;
        EXPECT_EQ(RunProcess(Command(program, {"x"}), true), 0) << program;
    }
    EXPECT_EQ(LaunchProgram(dir / "missing", {"missing"}), 0);
}

TEST(ChildProcessTest, ExitCodesComeBack) {
    const struct {
        const char* script;
        int code;
    } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + SIGTERM}};
    // A child ended by a signal gives 128 plus its number, as shells do: SIGTERM is 15, so 143.
    // "$$" is the shell's own pid, so it kills itself.
    for (const auto& c : cases) {
        auto child = ChildProcess::Start(Command("/bin/sh", {"sh", "-c", c.script}));
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->Wait(), c.code) << c.script;
        EXPECT_FALSE(child->IsAlive());
        // The system hands out an exit status only once, so the handle has to remember it.
        EXPECT_EQ(child->WaitFor(0ms), c.code) << "the code stays after reaping";
    }
}

TEST(ChildProcessTest, TrueEndsAtOnceAndIsNoLongerAlive) {
    // The pid is checked right after the call, so with true as its last argument RunProcess must
    // not return before the child has ended.
    const int pid = RunProcess(Command("/bin/true", {"true"}), true);
    EXPECT_GT(pid, 0);
    EXPECT_FALSE(IsProcessAlive(pid));
    EXPECT_EQ(ProcessExeName(pid), "");
}

TEST(ChildProcessTest, WaitTimesOutThenKillEndsTheChild) {
    auto child = ChildProcess::Start(Command("/bin/sleep", {"sleep", "30"}));
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->IsAlive());
    EXPECT_TRUE(IsProcessAlive(child->Pid()));
    EXPECT_EQ(ProcessExeName(child->Pid()), "sleep");
    // No value means that the time ran out with the child still running.
    EXPECT_EQ(child->WaitFor(50ms), std::nullopt);
    child->Kill();
    EXPECT_EQ(child->WaitFor(10s), 128 + SIGKILL);
    EXPECT_FALSE(child->IsAlive());
    EXPECT_FALSE(IsProcessAlive(child->Pid()));
    // Once a child is reaped, its pid may be given to another process.
    child->Kill();  // harmless once reaped
}

TEST(ChildProcessTest, OutputOfBothStreamsIsCaptured) {
    auto child = ChildProcess::Start(Command(
        "/bin/sh", {"sh", "-c", "printf 'out\\n'; printf 'err\\r' >&2; printf 'out2'"}, true));
    ASSERT_NE(child, nullptr);
    // Both streams arrive in the order they were written, with "\r" left as it is and no break
    // added at the end.
    EXPECT_EQ(ReadAll(*child), "out\nerr\rout2");
    EXPECT_EQ(child->Wait(), 0);
    EXPECT_EQ(child->ReadOutput(0ms), "");
}

TEST(ChildProcessTest, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    // printf uses its format again for each further argument, so the brackets show where each one
    // begins and ends. A shell on the way would have split "a b" and replaced "$HOME".
    const std::vector<std::string> args = {"printf",     "[%s]", "a b",       "$HOME",
                                           "; rm -rf x", "'\"",  "视频 1.mp4"};
    auto child = ChildProcess::Start(Command("/usr/bin/printf", args, true));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(ReadAll(*child), "[a b][$HOME][; rm -rf x]['\"][视频 1.mp4]");
}

TEST(ChildProcessTest, WorkingFolderAndEnvironment) {
    test::TempDir dir;
    ProcessCommand command =
        Command("/bin/sh", {"sh", "-c", "pwd; echo \"$LC_ALL\"; echo \"$PATH\""}, true);
    command.workingDirectory = dir.path();
    // Added to the inherited environment, not put in its place: PATH must still come out
    // unchanged.
    command.extraEnvironment = {"LC_ALL=C"};
    auto child = ChildProcess::Start(command);
    ASSERT_NE(child, nullptr);
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    EXPECT_EQ(ReadAll(*child),
              std::filesystem::canonical(dir.path()).string() + "\nC\n" + path + "\n");

    // Without one the child starts in the program's own folder.
    auto inBin = ChildProcess::Start(Command("/bin/sh", {"sh", "-c", "pwd -P"}, true));
    ASSERT_NE(inBin, nullptr);
    EXPECT_EQ(ReadAll(*inBin), std::filesystem::canonical("/bin").string() + "\n");

    // A missing working folder makes the start fail; the program does not run somewhere else
    // instead.
    command.workingDirectory = dir / "missing";
    EXPECT_EQ(ChildProcess::Start(command), nullptr);
}

TEST(ChildProcessTest, ChildSeesOnlyTheStandardStreams) {
    // A descriptor of ours without close-on-exec must not reach the child either.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // Below 3 it would be one of the standard streams, and the listing could not show a leak.
    ASSERT_GE(leaked, 3);
    // The descriptor is still open while Start runs, so if it were passed on, ls would list one
    // number more.
    auto child = ChildProcess::Start(Command("/bin/ls", {"ls", "/proc/self/fd"}, true));
    ::close(leaked);
    ASSERT_NE(child, nullptr);
    // 0, 1, 2 and the folder descriptor ls itself opened to list them.
    EXPECT_EQ(ReadAll(*child), "0\n1\n2\n3\n");
}

TEST(ChildProcessTest, StdinIsEmpty) {
    // cat runs until its input ends, so its exit within the time shows that there is nothing to
    // wait for.
    auto child = ChildProcess::Start(Command("/bin/cat", {"cat"}, true));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->WaitFor(10s), 0);
}

TEST(ChildProcessTest, StandardInputTextReachesTheChildAndEnds) {
    // The long text is larger than a pipe's usual 64 KiB. Since cat writes while it reads, sending
    // all of it before taking any output would leave both sides waiting for each other.
    for (const std::string& text :
         {std::string("http://h/a?c=secret\n"), std::string(300000, 'x')}) {
        ProcessCommand command = Command("/bin/cat", {"cat"}, true);
        command.standardInput = text;
        auto child = ChildProcess::Start(command);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(ReadAll(*child), text);
        EXPECT_EQ(child->Wait(), 0);
    }
}

TEST(ChildProcessTest, WaitForAnyEndWakesWhenEitherChildEnds) {
    auto slow = ChildProcess::Start(Command("/bin/sleep", {"sleep", "30"}));
    auto quick = ChildProcess::Start(Command("/bin/sleep", {"sleep", "0.2"}));
    ASSERT_TRUE(slow && quick);
    const auto began = std::chrono::steady_clock::now();
    WaitForAnyEnd({slow.get(), quick.get()}, 20s);
    // Well under the 20 seconds allowed and the 30 of the slow child, so it was the quick child's
    // end that woke the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
    EXPECT_FALSE(quick->IsAlive());
    EXPECT_TRUE(slow->IsAlive());
    slow->Kill();
    slow->Wait();
}

TEST(ChildProcessTest, DroppedHandleDoesNotLeaveAZombie) {
    BackgroundThreads threads;
    threads.Start(&threads, ReapDroppedChildren);
    int pid = 0;
    {
        // The handle goes at the end of this block while the child still sleeps, which leaves the
        // reaping to the thread started above.
        auto child = ChildProcess::Start(Command("/bin/sleep", {"sleep", "0.2"}));
        ASSERT_NE(child, nullptr);
        pid = child->Pid();
    }
    // Signal 0 sends nothing and only asks whether the pid exists. It still does for a zombie, so
    // the loop ends early only after the child was reaped, or gives up after about 5 seconds.
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_NE(::kill(pid, 0), 0) << "a reaped child no longer exists, not even as a zombie";
}

TEST(ChildProcessTest, TheReaperEndsWhileADroppedChildStillRuns) {
    int pid = 0;
    {
        // Declared before the child on purpose: locals go in reverse order, so the child is
        // dropped first, while the reaper still runs, and only then is the reaper stopped.
        BackgroundThreads threads;
        threads.Start(&threads, ReapDroppedChildren);
        auto child = ChildProcess::Start(Command("/bin/sleep", {"sleep", "30"}));
        ASSERT_NE(child, nullptr);
        pid = child->Pid();
    }  // stops the reaper and waits for it
    // Stopping the reaper neither waited for the 30 seconds of sleep nor ended the child.
    EXPECT_TRUE(IsProcessAlive(pid));
    ::kill(pid, SIGKILL);
    // Without a reaper the next start or sweep reaps it.
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) {
        std::this_thread::sleep_for(20ms);
        // The killed child stays a zombie until a sweep collects it. The kill may not have taken
        // effect at the first one, hence the loop.
        ReapEndedDroppedChildren();
    }
    EXPECT_NE(::kill(pid, 0), 0);
}

// Two reapers share the list of dropped children (two programs in one process, as in the
// tests): stopping one must wake that one, even when the other is waiting at the same time.
TEST(ChildProcessTest, StoppingOneOfTwoReapersEndsIt) {
    // Stays for all rounds, so there is a second waiter that could take a wake meant for the other
    // reaper.
    BackgroundThreads longLived;
    longLived.Start(&longLived, ReapDroppedChildren);
    for (int round = 0; round < 200; ++round) {
        BackgroundThreads shortLived;
        shortLived.Start(&shortLived, ReapDroppedChildren);
        // In odd rounds the new reaper has time to begin waiting; in even rounds the stop may come
        // before it does. Both orders have to work.
        if (round % 2 == 1) std::this_thread::sleep_for(1ms);
        shortLived.StopAll();  // hangs, and the test times out, when the wake went elsewhere
    }
}

TEST(ProcessLookupTest, NoSuchProcess) {
    // To kill, 0 means the caller's own process group and -1 every process it may signal, so
    // neither may pass for a live process. The last number is above the highest pid Linux gives
    // out.
    for (int pid : {0, -1, 999999999}) {
        EXPECT_FALSE(IsProcessAlive(pid)) << pid;
        EXPECT_EQ(ProcessExeName(pid), "") << pid;
    }
}

TEST(ProcessLookupTest, OwnProcess) {
    EXPECT_EQ(CurrentProcessId(), static_cast<int>(::getpid()));
    EXPECT_TRUE(IsProcessAlive(CurrentProcessId()));
    // The name of the test program itself: this and the folder check below change with it when it
    // is renamed.
    EXPECT_EQ(ProcessExeName(CurrentProcessId()), "os_tests");
    const std::string folder = ProgramFolder();
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/os_tests")) << folder;
    // No slash at the end, so callers put in their own.
    EXPECT_NE(folder.back(), '/');
}

TEST(ProcessLookupTest, FindProgramLooksInTheProgramFolderThenOnPath) {
    test::TempDir folder;
    test::TempDir onPath;
    // PATH belongs to the whole process and is put back at the end, as other tests read it.
    const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // An empty or relative entry would search the current folder: it is passed over.
    ::setenv("PATH", ("::relative:" + onPath.path()).c_str(), 1);
    // The mode is set explicitly, since that is what the steps below vary; the content is never
    // run.
    const auto makeTool = [](const std::string& path, mode_t mode) {
        test::WriteFile(path, "#!/bin/sh\n");
        ::chmod(path.c_str(), mode);
    };
    EXPECT_EQ(FindProgram("tool", folder.path()), "");
    makeTool(onPath / "tool", 0755);
    EXPECT_EQ(FindProgram("tool", folder.path()), onPath / "tool");
    makeTool(folder / "tool", 0644);
    EXPECT_EQ(FindProgram("tool", folder.path()), onPath / "tool") << "not executable";
    ::chmod((folder / "tool").c_str(), 0755);
    // Now that both can be run, the one in the program folder comes before the one on PATH.
    EXPECT_EQ(FindProgram("tool", folder.path()), folder / "tool");
    // On a folder the execute bit means that it may be entered, so checking that bit alone would
    // take it for a program.
    std::filesystem::create_directory(onPath / "dir");
    ::chmod((onPath / "dir").c_str(), 0755);
    EXPECT_EQ(FindProgram("dir", folder.path()), "") << "a folder is no program";
    EXPECT_EQ(FindProgram("", folder.path()), "");
    ::setenv("PATH", savedPath.c_str(), 1);
}

TEST(ProcessLookupTest, LaunchedProgramRunsOnItsOwn) {
    test::TempDir dir;
    // The shell writes its own pid, and exec then turns that same process into sleep, so the pid
    // stays valid for the checks below. "started" is a relative name and lands in the folder given
    // last.
    const int pid =
        LaunchProgram("/bin/sh", {"sh", "-c", "echo $$ > started; exec sleep 30"}, dir.path());
    ASSERT_GT(pid, 0);
    // The launch does not wait for the program, so the file is polled for up to about 4 seconds.
    for (int i = 0; i < 200 && test::ReadFile(dir / "started").empty(); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(test::ReadFile(dir / "started"), std::to_string(pid) + "\n");
    EXPECT_TRUE(IsProcessAlive(pid));
    // The leader of a session has the session's id as its pid.
    EXPECT_EQ(::getsid(pid), pid) << "a session of its own";
    ::kill(pid, SIGKILL);
    // kill only sends the signal; the end follows a little later.
    for (int i = 0; i < 200 && IsProcessAlive(pid); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(IsProcessAlive(pid));
}

// A core file or a debugger of the same user would read the log-in cookie out of memory.
TEST(ProcessLookupTest, AProcessKeptOutOfCoreDumpsCannotBeDumped) {
    // In a child of its own, so the test program stays debuggable.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The flag is read back in the same process because it belongs to that process; 0 means
        // that it cannot be dumped, and the exit code carries the answer to the parent.
        KeepOutOfCoreDumps();
        ::_exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Both parts are needed: a child ended by a signal has no exit code to go by.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace ferrodot
