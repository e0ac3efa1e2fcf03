// ferrodot.ini as a user or another program may have left it: any bytes, read and then written.
#include <string>

#include "app/settings_store.h"
#include "fuzz_support.h"
#include "net/text_encoding.h"

namespace {

using namespace ferrodot;

struct Key {
    const char* section;
    const char* key;
};

constexpr Key kKeys[] = {
    {"下载", "质量"}, {"下载", "目录"}, {"下载", "Cookie"}, {"Other", "k"}, {"", ""}, {"a", "b"},
};

// What a value read back may hold: at most the read buffer, in GBK.
void CheckValue(const std::string& value) {
    FUZZ_CHECK(fuzz::IsUtf8(value));
    FUZZ_CHECK(Utf8ToLocal(value).size() <= 10239);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = fuzz::ScratchPath("ferrodot.ini");
    fuzz::PutFile(path, fuzz::AsText(data, size));
    SettingsStore store(path);
    std::string before[std::size(kKeys)];
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        before[i] = store.ReadIni(kKeys[i].section, kKeys[i].key, "default");
        CheckValue(before[i]);
    }
    (void)store.ReadIniFlag("下载", "检查文件大小", false);

    // A write changes its own value and no other.
    FUZZ_CHECK(store.WriteIni("下载", "新值", "720P"));
    FUZZ_CHECK(store.ReadIni("下载", "新值", "") == "720P");
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
        FUZZ_CHECK(store.ReadIni(kKeys[i].section, kKeys[i].key, "default") == before[i]);
    FUZZ_CHECK(store.WriteIni("下载", "新值", "a\r\nb"));
    FUZZ_CHECK(store.ReadIni("下载", "新值", "") == "a  b");
    return 0;
}
