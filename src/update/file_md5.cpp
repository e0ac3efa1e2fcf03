/*
 * Feeds a file through OpenSSL's digest functions in 64 KiB pieces, so memory use does not grow
 * with its size, and spells the result in hexadecimal. The smart pointers release the file and
 * context on every return.
 */
#include "update/file_md5.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace ferrodot {

std::string FileMd5(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) return {};
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return {};

    unsigned char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        if (EVP_DigestUpdate(context.get(), buffer, got) != 1) return {};
    }
    // fread gives 0 at the end and on an error alike; without this test a partly read file would
    // get a digest.
    if (std::ferror(file.get())) return {};

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};

    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xaf becomes "af".
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0f];
    }
    return text;
}

}  // namespace ferrodot
