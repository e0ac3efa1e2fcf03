/*
 * Gives tests a folder of their own and whole-file reading and writing. The constructor creates
 * the folder under a name not yet in use or throws, and the destructor removes the tree without
 * reporting errors.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace ferrodot::test {

#ifdef _WIN32
TempDir::TempDir() {
    // No mkdtemp: a random name, taken only when the folder did not exist yet.
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = base / ("ferrodot-test-" + std::to_string(random()));
        // Returns false when the folder already exists, which leads to another random name.
        if (std::filesystem::create_directory(candidate)) {
            const std::u8string utf8 = candidate.generic_u8string();
            path_.assign(reinterpret_cast<const char*>(utf8.data()), utf8.size());
            return;
        }
    }
    throw std::runtime_error("no fresh temporary folder");
}
#else
TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ferrodot-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so afterwards the pattern holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}
#endif

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken rights away from the folder; without them its content could not be
    // removed. Errors go to `ec`, as a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace ferrodot::test
