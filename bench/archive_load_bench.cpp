// Writes a download record file of many records (one video of two parts per pair of lines,
// every tenth from a list), then reads it through the records as the first question after a
// start does, and prints the time taken, the memory the process grew by, and the time the
// records take to go again, as they do at exit.
//
//   archive_load_bench [records]    (default 2000000, some 60 MB: within the size limit)

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "download/archive_file.h"

namespace {

long PeakKilobytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ferrodot;
    const long records = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 2'000'000;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("archive_load_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "ferrodotListArchive.txt").string();
    {
        std::ofstream out(path, std::ios::binary);
        for (long i = 0; i < records; ++i) {
            const long cid = 100'000'000 + i;
            const long avid = 800'000'000'000 + i / 2;
            out << cid << ' ' << avid << " 2 " << (i % 10 == 0 ? "fav:1" : "up:2") << '\n';
        }
    }
    const long before = PeakKilobytes();
    auto archive = std::make_unique<ArchiveFile>(path, /*perList=*/true);
    auto start = std::chrono::steady_clock::now();
    const bool known = archive->HasVideo("up:2", "800000000001");
    const double load = SecondsSince(start);
    const long grown = PeakKilobytes() - before;
    start = std::chrono::steady_clock::now();
    archive.reset();
    const double release = SecondsSince(start);
    std::printf(
        "%ld records (%.1f MiB): read in %.2f s, %.0f MiB more memory, released in %.2f s\n",
        records, static_cast<double>(std::filesystem::file_size(path)) / (1 << 20), load,
        static_cast<double>(grown) / 1024, release);
    std::filesystem::remove_all(folder);
    return known ? 0 : 1;
}
