#pragma once

#include <string>

namespace ferrodot {

// What decides where the program keeps its files, read from the system by ReadFolderInputs.
struct FolderInputs {
    std::string programFolder;  // the executable's folder, without a trailing slash
    bool programFolderWritable = false;
    bool portableMarker = false;   // the program folder holds a file named "portable"
    bool installedLayout = false;  // the install rules put the program there (see below)
    std::string home;              // $HOME, else the account's home folder
    std::string xdgConfigHome;     // as set; "" when unset
    std::string xdgStateHome;
    std::string videosFolder;  // what `xdg-user-dir VIDEOS` printed; "" when it is missing
};

// Where the program's files lie. Portable: all of them in the program folder. Installed: the
// user's own folders, so nothing is written beside the executable.
struct ProgramFolders {
    bool installed = false;
    std::string program;  // the executable's folder: the restart, and wget/ffmpeg looked up first
    std::string config;   // ferrodot.ini, apiList.txt, ferrodotList.txt, the single-instance guard
    std::string state;    // logs/ and temporary files
    std::string videos;   // the save folder until the user picks one
};

// The portable layout for `programFolder`.
ProgramFolders PortableFolders(const std::string& programFolder);

// Installed when the program folder is not writable or holds the installed-layout marker, unless
// it holds a file named "portable". The marker is needed because root may write anywhere.
ProgramFolders ResolveFolders(const FolderInputs& inputs);

// The marker the install rules place relative to the program folder.
inline constexpr const char* kInstalledLayoutMarker = "../share/ferrodot/installed";

// Reads the inputs for `programFolder` from the file system, the environment and the account;
// runs xdg-user-dir only when the layout is the installed one.
[[nodiscard]] FolderInputs ReadFolderInputs(const std::string& programFolder);

}  // namespace ferrodot
