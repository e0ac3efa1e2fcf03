// Stands in for the program in the tests of children that end with it: starts the child guard as
// the program does, then one download or join as the worker starts it, prints that child's PID
// and waits to be killed.
//   guarded_download_helper wget|ffmpeg ADDRESS FOLDER
#include <unistd.h>

#include <cstdio>
#include <string>

#include "download/download_commands.h"
#include "os/child_guard.h"
#include "os/process.h"

int main(int argc, char** argv) {
    using namespace ferrodot;
    if (argc != 4) return 2;
    if (!StartChildGuard()) return 3;
    const std::string kind = argv[1];
    const std::string address = argv[2];
    const std::string folder = argv[3];
    // Nothing but the end of the program ends the child early.
    const TransferLimits limits{.stallSeconds = 3600, .tries = 1};
    const ProcessCommand command = kind == "wget"
                                       ? WgetCommand(FindProgram("wget", ""), folder, address,
                                                     folder + "/video.m4s", "", limits)
                                       : FfmpegCommand(FindProgram("ffmpeg", ""), folder, {address},
                                                       CopyOptions(), folder + "/joined.mp4");
    const auto child = ChildProcess::Start(command);
    if (!child) return 4;
    std::printf("%d\n", child->Pid());
    std::fflush(stdout);
    for (;;) ::pause();
}
