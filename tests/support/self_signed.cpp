/*
 * Builds a short-lived P-256 certificate in memory that is its own issuer. The constructor fills
 * in the fields and extensions and signs last, WritePem exports the certificate without the key,
 * and the destructor frees both.
 */
#include "support/self_signed.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace ferrodot::test {

namespace {

void AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate, as it signs itself.
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value)) {
        // OpenSSL adds a copy, so the extension is still ours to free; -1 appends it.
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
}

}  // namespace

SelfSigned::SelfSigned() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    // The field counts from zero: 2 means version 3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago until an hour from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, NID_subject_alt_name, "IP:127.0.0.1");
    X509_sign(cert, key, EVP_sha256());
}

SelfSigned::~SelfSigned() {
    X509_free(cert);
    EVP_PKEY_free(key);
}

void SelfSigned::WritePem(const std::string& path) const {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         &std::fclose);
    if (file) PEM_write_X509(file.get(), cert);
}

}  // namespace ferrodot::test
