/*
 * Hashes a file piece by piece through OpenSSL, so memory use does not grow with file size, and
 * writes the digest through LowerHex. A failure at any step gives nullopt, never a partial digest.
 */
#include "app/file_digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace ferrodot {

std::optional<std::string> FileMd5Hex(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return std::nullopt;

    unsigned char buffer[1 << 16];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        if (EVP_DigestUpdate(context.get(), buffer, read) != 1) return std::nullopt;
    }
    // fread returns 0 at the end of the file and on an error alike; without this test a failed
    // read would yield the digest of only the part read so far.
    if (std::ferror(file.get())) return std::nullopt;

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
    return LowerHex(digest, length);
}

std::string LowerHex(const unsigned char* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // High half first, so a byte below 16 still gives two digits: 0x0a becomes "0a".
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0f];
    }
    return hex;
}

}  // namespace ferrodot
