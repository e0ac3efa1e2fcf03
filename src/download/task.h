#pragma once

#include <chrono>
#include <string>

namespace ferrodot {

// The table never holds more rows than this in one run of the program.
inline constexpr int kTaskCapacity = 100;

// What a row's `worker` says: never started, cancelled before its turn, or handed to a worker.
enum class WorkerState { NotStarted, Cancelled, Started };

// One row of the task table, as a copy taken under the table's lock.
struct Task {
    std::string cid;       // key of the duplicate check
    int active = 0;        // 1 while its worker works on it
    std::string videoUrl;  // the mirror file's address for a mirror task
    std::string audioUrl;  // empty for a mirror task
    std::string episodeTitle;
    std::string title;
    std::string subtitleUrl;  // complete subtitle conversion address, or empty
    WorkerState worker = WorkerState::NotStarted;
    int videoPid = 0;
    int audioPid = 0;
    int mergePid = 0;
    int fromAutoTask = 0;
    int mirror = 0;
    std::chrono::system_clock::time_point startedAt{};
    std::string status;
};

}  // namespace ferrodot
