// Runs the real program unattended (-a -e) on a batch of episodes and measures it from outside:
// the seconds until the last joined file lies in the save folder, the program's own CPU seconds
// (its threads only, not wget, aria2c or ffmpeg) and its peak resident memory.
//
//   program_bench <ferrodot> <media-base-url> <episodes> <connections> <work-folder>
//                 [speed-limit-KB/s=0] [tasks-at-once=2] [stream-log]
//
// With a stream log, each stream file ("*.m4s") is watched as it grows, and a line
// "first-growth last-growth bytes-then bytes name" (seconds from the start; the bytes it had when
// first seen) is written for it at the end: the rate the downloads kept as the disk saw it.
//
// A fake parsing service of its own lists one season of <episodes> episodes and sends the
// program to <media-base-url>/video.m4s and /audio.m4s for each of them.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings_store.h"
#include "autotask/auto_task.h"
#include "fake_season_service.h"
#include "net/base64.h"
#include "net/text_encoding.h"
#include "os/process.h"
#include "process_figures.h"
#include "support/fake_parsing_service.h"

namespace {

using namespace ferrodot;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

// Finished videos: "*.mp4" that are neither a temporary join nor a mirror stream.
int JoinedFiles(const std::string& folder) {
    int count = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(".mp4") && name.find(".tmp.") == std::string::npos &&
            name.find(".mirror.") == std::string::npos)
            ++count;
    }
    return count;
}

double Seconds(Steady::time_point since) {
    return std::chrono::duration<double>(Steady::now() - since).count();
}

// A stream file as it grew: when it first and last grew, and to how many bytes.
struct Stream {
    double first = -1;
    double last = -1;
    std::uintmax_t firstBytes = 0;
    std::uintmax_t bytes = 0;
};

void WatchStreams(const std::string& folder, double now, std::map<std::string, Stream>& streams) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.ends_with(".m4s")) continue;
        const std::uintmax_t size = fs::file_size(it->path(), error);
        if (error) continue;
        Stream& stream = streams[name];
        if (size <= stream.bytes) continue;
        if (stream.first < 0) {
            stream.first = now;
            stream.firstBytes = size;
        }
        stream.last = now;
        stream.bytes = size;
    }
}

void WriteText(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || argc > 9) {
        std::fprintf(stderr,
                     "usage: %s ferrodot media-base-url episodes connections work "
                     "[speed-limit-KB/s] [tasks-at-once] [stream-log]\n",
                     argv[0]);
        return 2;
    }
    const std::string streamLog = argc > 8 ? argv[8] : "";
    const std::string speedLimit = argc > 6 ? argv[6] : "0";
    const std::string tasksAtOnce = argc > 7 ? argv[7] : "2";
    const std::string ferrodot = argv[1];
    const std::string media = argv[2];
    const int episodes = std::stoi(argv[3]);
    const std::string connections = argv[4];
    const std::string work = argv[5];
    const std::string dir = work + "/program";
    const std::string save = work + "/videos";
    fs::remove_all(work);
    for (const std::string& folder : {dir, save, work + "/home", work + "/run"})
        fs::create_directories(folder);
    fs::permissions(work + "/run", fs::perms::owner_all);
    fs::copy_file(ferrodot, dir + "/ferrodot");

    test::FakeParsingService parsing;
    test::FakeSeasonService service{parsing};
    std::vector<test::FakeEpisode> list;
    for (int i = 1; i <= episodes; ++i)
        list.push_back({"第" + std::to_string(i) + "话", std::to_string(9000 + i)});
    // One episode more is still to come, so the season stays subscribed.
    service.AddSeason({"77", "基准番剧", double(episodes), double(episodes + 1), list});
    parsing.Answer("auto_url_direct", [media](const test::ServiceRequest& request) {
        const bool video = request.Param("dash") == "video";
        return test::FakeResponse{
            302, "", "text/plain", {{"Location", media + (video ? "/video.m4s" : "/audio.m4s")}}};
    });

    WriteText(dir + "/apiList.txt", Base64Encode(Utf8ToLocal(parsing.Endpoint() + "\r\n")));
    WriteText(dir + "/ferrodotList.txt", AutoTaskLine({"基准番剧", "77", 1}));
    SettingsStore ini(dir + "/ferrodot.ini");
    ini.Set(setting::kSaveFolder, save);
    ini.Set(setting::kConcurrentTasks, tasksAtOnce);
    ini.Set(setting::kSpeedLimit, LeadingNumber(speedLimit));
    ini.Set(setting::kConnections, LeadingNumber(connections));
    ini.Set(setting::kCurrentEndpoint, 1);
    ini.Set(setting::kLoadSkin, false);

    ProcessCommand command;
    command.program = dir + "/ferrodot";
    command.args = {"ferrodot", "-a", "-e"};
    command.workingDirectory = dir;
    command.extraEnvironment = {"QT_QPA_PLATFORM=offscreen", "HOME=" + work + "/home",
                                "XDG_CONFIG_HOME=" + work + "/home/.config",
                                "XDG_RUNTIME_DIR=" + work + "/run"};
    const auto began = Steady::now();
    auto child = ChildProcess::Start(command);
    if (!child) {
        std::fprintf(stderr, "cannot start %s\n", command.program.c_str());
        return 1;
    }
    const int pid = child->Pid();
    std::map<std::string, Stream> streams;
    long long cpuTicks = 0;
    long long rssKb = 0;
    double lastFile = -1;
    while (!child->WaitFor(std::chrono::milliseconds(20))) {
        cpuTicks = std::max(cpuTicks, bench::OwnCpuTicks(pid));
        rssKb = std::max(rssKb, bench::StatusKb(pid, "VmHWM"));
        if (!streamLog.empty()) WatchStreams(save, Seconds(began), streams);
        if (lastFile < 0 && JoinedFiles(save) >= episodes)
            lastFile = std::chrono::duration<double>(Steady::now() - began).count();
        if (Steady::now() - began > std::chrono::minutes(10)) {
            child->Kill();
            break;
        }
    }
    const int exitCode = child->Wait();
    if (!streamLog.empty()) {
        std::ofstream log(streamLog);
        for (const auto& [name, stream] : streams)
            log << stream.first << ' ' << stream.last << ' ' << stream.firstBytes << ' '
                << stream.bytes << ' ' << name << '\n';
    }
    const int joined = JoinedFiles(save);
    std::printf("wall_s=%.3f cpu_s=%.3f rss_kb=%lld joined=%d exit=%d\n", lastFile,
                double(cpuTicks) / double(::sysconf(_SC_CLK_TCK)), rssKb, joined, exitCode);
    return joined == episodes && exitCode == 0 ? 0 : 1;
}
