#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace ferrodot::test {
namespace {

std::string Utf8Name(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return {reinterpret_cast<const char*>(name.data()), name.size()};
}

bool CreateWithStream(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "x";
    return static_cast<bool>(out);
}

bool CreateWithCFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    return std::fputs("x", file) >= 0 && std::fclose(file) == 0;
}

// The program passes file names around as UTF-8 in narrow strings. On Windows the narrow calls
// take the process's code page, which only the programs' manifest makes UTF-8; without it these
// names come out as "??.txt".
TEST(Utf8NamesTest, NarrowUtf8NameIsTheNameOnDisk) {
    const struct {
        const char* how;
        bool (*create)(const std::string& path);
    } cases[] = {{"ofstream", CreateWithStream}, {"fopen", CreateWithCFile}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TempDir dir;
        const std::string name = "视频 第1集 「完」.txt";
        ASSERT_TRUE(c.create(dir / name));

        std::vector<std::string> names;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::u8path(dir.path())))
            names.push_back(Utf8Name(entry.path()));
        EXPECT_EQ(names, std::vector<std::string>{name});
        EXPECT_EQ(ReadFile(dir / name), "x");
    }
}

}  // namespace
}  // namespace ferrodot::test
