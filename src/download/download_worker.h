#pragma once

#include <string>

#include "app/services.h"
#include "download/download_commands.h"
#include "download/task_table.h"

namespace ferrodot {

class DownloadArchive;
class DownloaderChoice;
class HttpClient;
class ParseService;
class QueuePause;

// The programs a worker starts and what it tells them.
struct WorkerTools {
    std::string programFolder;      // wget and ffmpeg are looked for here first, then on PATH
    std::string siteUrl;            // the video site; its address + "/" is the streams' Referer
    DownloaderChoice& downloaders;  // aria2c for several connections per file
    TransferLimits limits;          // when a stalled stream download gives up
};

// What a download worker reads besides its row. Everything here outlives the task table.
struct WorkerEnvironment {
    Services services;            // the settings, the clock, the log
    const ParseService& service;  // fetches the subtitle
    WorkerTools tools;
    QueuePause& pause;                   // the whole queue waits while the site limits the rate
    DownloadArchive* archive = nullptr;  // told of every finished file; none: nothing recorded
    // Asks the stream servers for sizes, so that a speed limit is shared by what each stream
    // lacks; none: shared evenly.
    HttpClient* streamSizes = nullptr;
};

// Carries out one task from its folder to its finished file, reporting through its row: the
// subtitle, one downloader per stream (or one for a mirror file): wget, or aria2c when the
// settings ask for several connections per file, the checks, ffmpeg's join, the
// final name and the clean-up; a finished file goes into the download record. Addresses that ran
// out (HTTP 403, 404, 410) are asked for again once; a refusal for the access rate pauses the
// queue and is waited out, a few times at most. Returns as soon as the row is stopped, leaving
// files as they are.
void RunWorker(WorkerLink link, const WorkerEnvironment& env);

}  // namespace ferrodot
