#include "os/text_codec.h"

#include <windows.h>

namespace ferrodot {
namespace {

constexpr UINT kGbk = 936;

// The length of the character `text` starts with, as its encoding counts it; 1 for a byte that
// starts none, so that the conversion of that byte alone fails.
std::size_t CharacterLength(TextCodec codec, std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    if (codec == TextCodec::GbkToUtf8) {
        if (lead >= 0x81 && lead <= 0xFE) length = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC2) {
        length = 2;
    }
    return length <= text.size() ? length : text.size();
}

// `in` whole into `out`, or false with `out` as it was.
bool ConvertWhole(TextCodec codec, std::string_view in, std::string& out) {
    const UINT from = codec == TextCodec::Utf8ToGbk ? CP_UTF8 : kGbk;
    const int inSize = static_cast<int>(in.size());
    const int wideLength =
        ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), inSize, nullptr, 0);
    if (wideLength <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), inSize, wide.data(), wideLength);
    const UINT to = codec == TextCodec::Utf8ToGbk ? kGbk : CP_UTF8;
    // A character GBK cannot hold must fail rather than become a look-alike or "?".
    const DWORD flags = to == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* defaultUsed = to == CP_UTF8 ? nullptr : &usedDefault;
    const int length =
        ::WideCharToMultiByte(to, flags, wide.data(), wideLength, nullptr, 0, nullptr, defaultUsed);
    if (length <= 0 || usedDefault) return false;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(length));
    ::WideCharToMultiByte(to, flags, wide.data(), wideLength, out.data() + start, length, nullptr,
                          nullptr);
    return true;
}

}  // namespace

Conversion ConvertText(TextCodec codec, std::string_view& in, std::string& out) {
    if (!::IsValidCodePage(kGbk)) return Conversion::Unavailable;
    if (in.empty()) return Conversion::Complete;
    if (ConvertWhole(codec, in, out)) {
        in = {};
        return Conversion::Complete;
    }
    // Character by character up to the one that fails.
    while (!in.empty()) {
        const std::size_t length = CharacterLength(codec, in);
        if (!ConvertWhole(codec, in.substr(0, length), out)) return Conversion::Stopped;
        in.remove_prefix(length);
    }
    return Conversion::Complete;
}

}  // namespace ferrodot
