// Addresses from answers, settings and redirects, split into where a request goes.
#include <string>

#include "fuzz_support.h"
#include "net/http_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url = ferrodot::fuzz::AsText(data, size);
    const ferrodot::HttpTarget target = ferrodot::SplitHttpUrl(url);
    FUZZ_CHECK(target.port > 0);
    FUZZ_CHECK(target.path.starts_with('/'));
    FUZZ_CHECK(target.host.find_first_of(":/") == std::string::npos);
    FUZZ_CHECK(target.host.size() + target.path.size() <= url.size() + 1);
    return 0;
}
