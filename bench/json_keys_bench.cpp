// Parses one JSON object with many members and asks for each of them once, reporting the time
// of both steps.
//
//   json_keys_bench [members]    (default 100000)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/json_document.h"

int main(int argc, char** argv) {
    const long members = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100'000;
    std::string text = "{";
    for (long i = 0; i < members; ++i) {
        if (i > 0) text += ',';
        text += "\"key" + std::to_string(i) + "\":" + std::to_string(i);
    }
    text += '}';

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    ferrodot::JsonDocument doc;
    if (!doc.Parse(text)) {
        std::fprintf(stderr, "parse failed\n");
        return 1;
    }
    const auto parsed = Clock::now();
    long found = 0;
    for (long i = 0; i < members; ++i) found += doc.Exists("key" + std::to_string(i)) ? 1 : 0;
    const auto asked = Clock::now();
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("members %ld (%zu bytes): parse %.1f ms, %ld look-ups %.1f ms\n", members,
                text.size(), ms(parsed - start), found, ms(asked - parsed));
    return found == members ? 0 : 1;
}
