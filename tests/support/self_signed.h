#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

namespace ferrodot::test {

// A certificate for 127.0.0.1, made fresh for a test and signed by its own key, so that a client
// told to trust it (as its own authority) accepts a loopback TLS server that presents it.
struct SelfSigned {
    SelfSigned();
    ~SelfSigned();
    SelfSigned(const SelfSigned&) = delete;
    SelfSigned& operator=(const SelfSigned&) = delete;

    // The certificate in PEM form, for a client's trust store.
    void WritePem(const std::string& path) const;

    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

}  // namespace ferrodot::test
