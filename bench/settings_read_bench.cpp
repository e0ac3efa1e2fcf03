// Fills a settings file with every key of the catalogue, then reads all of them many times, as
// the per-episode loop of queuing and the workers do, and prints the time per read. With the
// file kept in memory a read costs one stat, not a read and parse of the file.
//
//   settings_read_bench [rounds]    (default 10000)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>

#include <unistd.h>

#include "app/settings_store.h"

int main(int argc, char** argv) {
    using namespace ferrodot;
    const long rounds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10'000;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("settings_read_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    SettingsStore store((folder / "ferrodot.ini").string());
    for (const AnySetting& any : AllSettings()) {
        std::visit([&](const auto& s) { store.Set(s, s.defaultValue); }, any);
    }
    store.Set(setting::kCookie, std::string(2000, 'c'));  // a log-in cookie is long

    // Every read through one store, then each through a store of its own, which has to read and
    // parse the file as every read once did.
    const auto time = [&](long count, bool fresh) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t differing = 0;
        for (long r = 0; r < count; ++r) {
            for (const AnySetting& any : AllSettings()) {
                std::visit(
                    [&](const auto& s) {
                        const SettingsStore own(store.Path());
                        const SettingsStore& from = fresh ? own : store;
                        differing += static_cast<std::size_t>(from.Get(s) != s.defaultValue);
                    },
                    any);
            }
        }
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count();
        const double reads = static_cast<double>(count) * static_cast<double>(AllSettings().size());
        std::printf("%s: %.0f reads of %zu keys, %.2f us per read\n",
                    fresh ? "file read each time" : "kept in memory", reads, AllSettings().size(),
                    us / reads);
        return differing == static_cast<std::size_t>(count);  // only the cookie differs
    };
    const bool right = time(rounds, false) && time(rounds / 10 + 1, true);
    std::filesystem::remove_all(folder);
    return right ? 0 : 1;
}
