#include "site/chinese_converter.h"

#ifdef FERRODOT_HAVE_OPENCC

#include <opencc.h>

#include <cstdint>

namespace ferrodot::site {
namespace {

// The library's failure value is the handle (opencc_t)-1.
bool IsInvalid(opencc_t handle) {
    return reinterpret_cast<std::intptr_t>(handle) == -1;
}

}  // namespace

bool ChineseConverter::Available() {
    return true;
}

ChineseConverter::~ChineseConverter() {
    if (handle_ != nullptr) opencc_close(static_cast<opencc_t>(handle_));
}

std::optional<std::string> ChineseConverter::ToSimplified(std::string_view utf8) {
    std::lock_guard lock(mutex_);
    if (handle_ == nullptr && !failed_) {
        opencc_t opened = opencc_open("t2s.json");
        if (IsInvalid(opened)) {
            failed_ = true;
        } else {
            handle_ = opened;
        }
    }
    if (handle_ == nullptr) return std::nullopt;
    char* converted = opencc_convert_utf8(static_cast<opencc_t>(handle_), utf8.data(), utf8.size());
    if (converted == nullptr) return std::nullopt;
    std::string out(converted);
    opencc_convert_utf8_free(converted);
    return out;
}

}  // namespace ferrodot::site

#else

namespace ferrodot::site {

bool ChineseConverter::Available() {
    return false;
}

ChineseConverter::~ChineseConverter() = default;

std::optional<std::string> ChineseConverter::ToSimplified(std::string_view /*utf8*/) {
    return std::nullopt;
}

}  // namespace ferrodot::site

#endif
