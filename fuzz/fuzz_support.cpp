/*
 * Gives the fuzz harnesses their shared tools: a failure report that aborts, a strict UTF-8 check
 * and files in a scratch folder. The folder is made on the first request for a path and then
 * serves the whole process, so a harness that writes to the same name again replaces its earlier
 * input. Setup that fails ends in the same abort as a broken check.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace ferrodot::fuzz {
namespace {

// Never destroyed: the exit handler that removes the folder runs after static destructors.
const std::string& ScratchFolder() {
    // The initializer runs once, on the first call, so one folder is made and one exit handler
    // registered.
    static const std::string* folder = [] {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        auto* made = new std::string((base / "ferrodot-fuzz-XXXXXX").string());
        // mkdtemp writes the final name over the X's in place, so `made` holds the real path from
        // here on.
        if (::mkdtemp(made->data()) == nullptr) Fail("mkdtemp", __FILE__, __LINE__);
        std::atexit([] {
            std::error_code ignored;
            // The error_code overload reports failure without throwing a filesystem_error, which
            // at exit nothing could catch.
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

}  // namespace

void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    // abort runs no atexit handlers, so the scratch folder is not removed on this way out.
    std::abort();
}

// The lead byte gives the sequence length and the first bits of the code point, and each
// continuation byte adds six more. The range is judged only once the whole code point is known.
bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        std::uint32_t code = lead;
        if (lead >= 0xF8) {
            return false;
        } else if (lead >= 0xF0) {
            length = 4;
            code = lead & 0x07u;
        } else if (lead >= 0xE0) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xC0) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0x80) {
            return false;
        }
        if (length > 1) {
            if (i + length > text.size()) return false;
            for (std::size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0u) != 0x80u) return false;
                code = code << 6 | (next & 0x3Fu);
            }
            static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
            // kSmallest is indexed by sequence length and refuses overlong forms: C0 80 decodes to
            // 0, below the 0x80 that two bytes must reach. ED A0 80 decodes to 0xD800, a
            // surrogate.
            if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;
        }
        i += length;
    }
    return true;
}

std::string ScratchPath(std::string_view name) {
    return ScratchFolder() + "/" + std::string(name);
}

void PutFile(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in the test below.
    out.close();
    if (!out) Fail("writing the scratch file", __FILE__, __LINE__);
}

}  // namespace ferrodot::fuzz
