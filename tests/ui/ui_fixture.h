#pragma once

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "startup/application.h"
#include "support/fixed_clock.h"
#include "support/temp_dir.h"

namespace ferrodot::test {

// Lets queued calls and deferred deletes run.
inline void ProcessEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, 0);
}

// Lets queued calls run until `done` holds; false once `seconds` have passed without it.
inline bool WaitUntil(const std::function<bool()>& done, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A portable program in `root` (folders program, bin and run) whose ffmpeg is a stand-in in
// root/bin, and the start options that find it there.
inline StartupOptions PortableStartup(const std::string& root) {
    for (const char* folder : {"program", "bin", "run"})
        std::filesystem::create_directories(root + "/" + folder);
    WriteFile(root + "/bin/ffmpeg", "#!/bin/sh\n");
    std::filesystem::permissions(root + "/bin/ffmpeg", std::filesystem::perms::owner_all);
    StartupOptions options;
    options.folders = PortableFolders(root + "/program");
    options.searchPath = {root + "/bin"};
    options.instanceFolder = QString::fromStdString(root + "/run");
    return options;
}

}  // namespace ferrodot::test
