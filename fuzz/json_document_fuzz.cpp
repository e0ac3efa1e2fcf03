// A service answer as the JSON reader sees it: any bytes, queried along the paths the program uses.
#include <string>

#include "fuzz_support.h"
#include "net/json_document.h"

namespace {

constexpr const char* kPaths[] = {
    "",
    "code",
    "msg",
    "data",
    "data.title",
    "data.list",
    "data.list[0]",
    "data.list[0].cid",
    "data.videos",
    "data.subtitles[0].lan",
    "[0]",
    "data['a b'].x",
    "data.list[1].name",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ferrodot::JsonDocument;
    const std::string_view text = ferrodot::fuzz::AsText(data, size);
    JsonDocument doc;
    const bool parsed = doc.Parse(text);
    for (const char* path : kPaths) {
        const std::string plain = doc.GetText(path);
        const std::string json = doc.GetText(path, true);
        FUZZ_CHECK(ferrodot::fuzz::IsUtf8(plain));
        FUZZ_CHECK(ferrodot::fuzz::IsUtf8(json));
        const double number = doc.GetNumber(path);
        FUZZ_CHECK(doc.Count(path) >= 0);
        if (!doc.Exists(path)) FUZZ_CHECK(plain.empty() && number == 0);
    }
    if (!parsed) return 0;
    // What the reader writes out it reads back unchanged.
    const std::string whole = doc.GetText("", true);
    JsonDocument again;
    FUZZ_CHECK(again.Parse(whole));
    FUZZ_CHECK(again.GetText("", true) == whole);
    return 0;
}
