/*
 * Builds cache keys of three lines: the link, a digest of the cookie and the extra text.
 */
#include "parsing_service/cache_key.h"

#include <openssl/evp.h>

#include "app/file_digest.h"

namespace ferrodot::parsing {

namespace {

std::string Sha256Hex(std::string_view bytes) {
    // Room for the largest digest OpenSSL makes; SHA-256 fills 32 bytes, and `length` says so.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        return "?";  // never holds the cookie itself
    }
    return LowerHex(digest, length);
}

}  // namespace

std::string CacheKey(std::string_view link, std::string_view cookie, std::string_view extra) {
    std::string key(link);
    // The line breaks keep the fields apart; an empty `extra` still leaves the second one at the
    // end.
    key += '\n';
    key += Sha256Hex(cookie);
    key += '\n';
    key += extra;
    return key;
}

}  // namespace ferrodot::parsing
