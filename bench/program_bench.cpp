// Runs the real program unattended (-a -e) on a batch of episodes and measures it from outside:
// the seconds until the last joined file lies in the save folder, the program's own CPU seconds
// (its threads only, not wget, aria2c or ffmpeg) and its peak resident memory.
//
//   program_bench <ferrodot> <media-base-url> <episodes> <connections> <work-folder>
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

void WriteText(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s ferrodot media-base-url episodes connections work\n",
                     argv[0]);
        return 2;
    }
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
    ini.Set(setting::kConcurrentTasks, "2");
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
    long long cpuTicks = 0;
    long long rssKb = 0;
    double lastFile = -1;
    while (!child->WaitFor(std::chrono::milliseconds(20))) {
        cpuTicks = std::max(cpuTicks, bench::OwnCpuTicks(pid));
        rssKb = std::max(rssKb, bench::StatusKb(pid, "VmHWM"));
        if (lastFile < 0 && JoinedFiles(save) >= episodes)
            lastFile = std::chrono::duration<double>(Steady::now() - began).count();
        if (Steady::now() - began > std::chrono::minutes(10)) {
            child->Kill();
            break;
        }
    }
    const int exitCode = child->Wait();
    const int joined = JoinedFiles(save);
    std::printf("wall_s=%.3f cpu_s=%.3f rss_kb=%lld joined=%d exit=%d\n", lastFile,
                double(cpuTicks) / double(::sysconf(_SC_CLK_TCK)), rssKb, joined, exitCode);
    return joined == episodes && exitCode == 0 ? 0 : 1;
}
