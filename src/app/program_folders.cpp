/*
 * Decides whether the program keeps its files beside the executable or in the user's own folders.
 * ReadFolderInputs does the system access and ResolveFolders derives the paths from its result
 * alone, so the decision can be worked out from any set of inputs. Both ask IsInstalled, which
 * keeps the inputs gathered in step with those used.
 */
#include "app/program_folders.h"

#include <chrono>
#include <cstdlib>
#include <memory>

#include "os/paths.h"
#include "os/process.h"
#include "os/user_account.h"

namespace ferrodot {
namespace {

constexpr const char* kFolderName = "ferrodot";

// The XDG rule: only an absolute value counts; otherwise the default under the home folder.
std::string XdgFolder(const std::string& value, const std::string& home, const char* fallback) {
    // With home "/home/a", a relative "conf" is dropped and the fallback ".config" gives
    // "/home/a/.config".
    if (!value.empty() && value.front() == '/') return value;
    return home + "/" + fallback;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool IsInstalled(const FolderInputs& inputs) {
    // Tested first, so the portable marker wins over both a read-only folder and the
    // installed-layout marker.
    if (inputs.portableMarker) return false;
    return !inputs.programFolderWritable || inputs.installedLayout;
}

std::string UserVideosFolder() {
    const std::string tool = FindProgram("xdg-user-dir", "");
    if (tool.empty()) return {};
    ProcessCommand command;
    command.program = tool;
    command.args = {"xdg-user-dir", "VIDEOS"};
    command.workingDirectory = "/";
    command.captureOutput = true;
    std::unique_ptr<ChildProcess> child = ChildProcess::Start(command);
    if (!child) return {};
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Both limits are checked before each read, so a silent or endlessly printing tool can't hold
    // up the caller for long; the last part may carry the output past 4096 bytes.
    while (std::chrono::steady_clock::now() < deadline && output.size() < 4096) {
        const std::string part = child->ReadOutput(std::chrono::milliseconds(200));
        // An empty part alone may just mean a slow tool; reading ends early only when the child is
        // gone too.
        if (part.empty() && !child->IsAlive()) break;
        output += part;
    }
    // A child still running is killed and its output dropped, since a path cut short could name
    // the wrong folder.
    if (!child->WaitFor(std::chrono::milliseconds(0))) {
        child->Kill();
        (void)child->Wait();  // reaps the killed child; its code says nothing
        return {};
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

}  // namespace

ProgramFolders PortableFolders(const std::string& programFolder) {
    // Filled by position: installed, program, config, state, videos; reordering the struct's
    // fields changes the meaning here.
    return {false, programFolder, programFolder, programFolder, programFolder};
}

ProgramFolders ResolveFolders(const FolderInputs& inputs) {
    if (!IsInstalled(inputs)) return PortableFolders(inputs.programFolder);
    ProgramFolders folders;
    folders.installed = true;
    folders.program = inputs.programFolder;
    folders.config = XdgFolder(inputs.xdgConfigHome, inputs.home, ".config") + "/" + kFolderName;
    folders.state = XdgFolder(inputs.xdgStateHome, inputs.home, ".local/state") + "/" + kFolderName;
    // xdg-user-dir prints the home folder itself when no Videos folder is configured.
    const std::string& videos = inputs.videosFolder;
    // For home "/home/a", both "/home/a" and "/home/a/" are refused, giving
    // "/home/a/Videos/Ferrodot"; "/home/a/Clips" gives "/home/a/Clips/Ferrodot".
    const bool usable = !videos.empty() && videos.front() == '/' && videos != inputs.home &&
                        videos != inputs.home + "/";
    folders.videos = (usable ? videos : inputs.home + "/Videos") + "/Ferrodot";
    return folders;
}

FolderInputs ReadFolderInputs(const std::string& programFolder) {
    FolderInputs inputs;
    inputs.programFolder = programFolder;
    inputs.programFolderWritable = IsWritable(programFolder);
    inputs.portableMarker = FileExists(programFolder + "/portable");
    inputs.installedLayout = FileExists(programFolder + "/" + kInstalledLayoutMarker);
    inputs.home = EnvironmentValue("HOME");
    if (inputs.home.empty() || inputs.home.front() != '/') inputs.home = AccountHomeFolder();
    inputs.xdgConfigHome = EnvironmentValue("XDG_CONFIG_HOME");
    inputs.xdgStateHome = EnvironmentValue("XDG_STATE_HOME");
    // Has to follow the marker and writability reads above, which IsInstalled depends on.
    if (IsInstalled(inputs)) inputs.videosFolder = UserVideosFolder();
    return inputs;
}

}  // namespace ferrodot
