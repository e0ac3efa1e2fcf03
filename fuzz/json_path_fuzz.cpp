// Member-access paths (a program's own, but built from answer texts) on a fixed answer.
#include <string>

#include "fuzz_support.h"
#include "net/json_document.h"
#include "net/json_path.h"

namespace {

// The answer mixes the shapes a path can meet: a cid as number and as string, a null, nested
// arrays, a name with a space, and a root member "0" that looks like an index.
constexpr const char* kAnswer = R"({"code":200,"msg":"ok","data":{"title":"T \u4e2d",
  "list":[{"cid":123,"name":"a"},{"cid":"456"}],"mirror":null,"pair":[1,2],
  "nested":{"a b":{"x":1e21}},"mixed":[1,"a",null,[2,[3]],{"k":1},true,1.5]},"0":"zero-key"})";

// Parsed once and then shared by every run as a const document, so no input can change what the
// next one sees.
const ferrodot::JsonDocument& Answer() {
    static const ferrodot::JsonDocument doc = [] {
        ferrodot::JsonDocument parsed;
        if (!parsed.Parse(kAnswer)) ferrodot::fuzz::Fail("fixed answer", __FILE__, __LINE__);
        return parsed;
    }();
    return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path = ferrodot::fuzz::AsText(data, size);
    const auto steps = ferrodot::ParseJsonPath(path);
    if (steps) {
        for (const ferrodot::JsonPathStep& step : *steps) {
            // Index steps are passed over; a name is cut from the path, so it can't be longer than
            // it.
            if (!step.isIndex) FUZZ_CHECK(step.name.size() <= path.size());
        }
    }
    const ferrodot::JsonDocument& doc = Answer();
    const std::string text = doc.GetText(path);
    // The path may be any bytes, but the text it leads to must still be valid UTF-8.
    FUZZ_CHECK(ferrodot::fuzz::IsUtf8(text));
    (void)doc.GetText(path, true);
    (void)doc.GetNumber(path);
    FUZZ_CHECK(doc.Count(path) >= 0);
    // A path that does not parse leads nowhere.
    if (!steps) FUZZ_CHECK(!doc.Exists(path));
    return 0;
}
