#pragma once

#include <string>

#include "download/task_table.h"

namespace ferrodot {

class Clock;
class MainOptions;
class ParseService;
class SettingsStore;
class SharedSettings;

// What a download worker reads besides its row. Everything here outlives the task table.
struct WorkerEnvironment {
    const MainOptions& options;     // save folder and output format
    const SettingsStore& settings;  // per-title folders, size check
    const SharedSettings& shared;   // subtitle mode, minimum file size
    const ParseService& service;    // fetches the subtitle
    const Clock& clock;
    std::string programFolder;  // wget and ffmpeg are looked for here first, then on PATH
    std::string siteUrl;        // the video site; its address + "/" is the streams' Referer
};

// Carries out one task from its folder to its finished file, reporting through its row: the
// subtitle, one wget per stream (or one for a mirror file), the checks, ffmpeg's join, the
// final name and the clean-up. Returns as soon as the row is stopped, leaving files as they are.
void RunWorker(WorkerLink link, const WorkerEnvironment& env);

}  // namespace ferrodot
