#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/native_handle.h"

namespace ferrodot {

struct ProcessCommand {
    std::string program;            // path of the executable
    std::vector<std::string> args;  // args[0] is the name the program sees; never a shell
    std::string workingDirectory;   // empty: the folder of `program`
    bool captureOutput = false;     // stdout and stderr into one pipe, read with ReadOutput
    // Else, unless kNoHandle: stdout and stderr into this file (OutputFile).
    NativeHandle outputFile = kNoHandle;
    std::vector<std::string> extraEnvironment;  // "NAME=value" added to our own environment
    // The child's standard input, then its end (empty: nothing to read). Text handed over this
    // way never shows in the process list, unlike the arguments. At most 1 MiB.
    std::string standardInput;
    // Killed when the program ends, however it ends, while a child guard runs (os/child_guard.h).
    bool endsWithProgram = false;
};

// A child we started. It stays ours until reaped, so Kill never reaches a reused PID.
// The destructor neither waits for nor kills the child: one that still runs is handed over to
// ReapDroppedChildren (os/child_reaper.h), which reaps it when it ends.
class ChildProcess {
  public:
    // nullptr when the program cannot be started.
    static std::unique_ptr<ChildProcess> Start(const ProcessCommand& command);
    virtual ~ChildProcess() = default;

    virtual int Pid() const = 0;
    virtual bool IsAlive() = 0;
    // The exit code once the child has ended (128 + signal when killed); nullopt on time-out.
    [[nodiscard]] virtual std::optional<int> WaitFor(std::chrono::milliseconds timeout) = 0;
    [[nodiscard]] virtual int Wait() = 0;
    // Kills the child at once (SIGKILL; on Windows its end with code 137); harmless once it
    // has ended.
    virtual void Kill() = 0;
    // Output that arrived so far since the last call, waiting at most `timeout` for the first
    // byte; "" at end of output or when nothing was captured.
    virtual std::string ReadOutput(std::chrono::milliseconds timeout) = 0;
};

// Waits until one of `children` has ended or `timeout` has passed, without reaping any of them.
void WaitForAnyEnd(const std::vector<ChildProcess*>& children, std::chrono::milliseconds timeout);

// Starts `command`; with `wait` waits for the end. The child's PID, 0 when it could not start.
int RunProcess(const ProcessCommand& command, bool wait);
// Starts a program without waiting and lets it go (for the relaunch of the program itself).
int LaunchProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& workingDirectory = {});
bool IsProcessAlive(int pid);
// The executable file name (no folder) of a running process, "" when there is none.
std::string ProcessExeName(int pid);
int CurrentProcessId();
// Makes this process undumpable: no core file and no debugger of the same user reads the log-in
// cookie out of its memory. Programs it starts later are not affected.
void KeepOutOfCoreDumps();

// The program `name` in `programFolder` when it is an executable file there, else in the first
// folder of `searchPath` (PATH when not given) that has it; "" when none has it.
std::string FindProgram(const std::string& name, const std::string& programFolder);
std::string FindProgram(const std::string& name, const std::string& programFolder,
                        const std::vector<std::string>& searchPath);
// The folders of PATH in order (a usual default when PATH is not set).
std::vector<std::string> SearchPathFolders();
// The folder of the running executable, without a trailing slash.
std::string ProgramFolder();

}  // namespace ferrodot
