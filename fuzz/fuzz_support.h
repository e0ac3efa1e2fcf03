#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ferrodot::fuzz {

// Reports a broken promise of the code under test and stops, so that the fuzzer keeps the input.
[[noreturn]] void Fail(const char* what, const char* file, int line);

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Strict UTF-8: no overlong forms, surrogates or code points above U+10FFFF. Written apart from
// the code under test so that it can judge that code.
bool IsUtf8(std::string_view text);

// A file in a private folder (on tmpfs when there is one), removed when the fuzzer exits.
std::string ScratchPath(std::string_view name);

// Replaces the file's content; aborts when that fails, since the harness could test nothing.
void PutFile(const std::string& path, std::string_view content);

}  // namespace ferrodot::fuzz

#define FUZZ_CHECK(condition) \
    ((condition) ? void(0) : ::ferrodot::fuzz::Fail(#condition, __FILE__, __LINE__))
