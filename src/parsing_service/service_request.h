#pragma once

#include <map>
#include <string>
#include <string_view>

namespace ferrodot::parsing {

// The parameters of one request to the parsing service, from a form body or a query.
struct ServiceRequest {
    std::map<std::string, std::string, std::less<>> fields;

    // The value of a field, "" when absent.
    std::string Get(std::string_view name) const;
    bool Has(std::string_view name) const { return fields.contains(name); }
};

// Reads "a=1&b=2&cookie=RAW[&mirror=0|1]". The client writes the cookie unencoded as the last
// field but one, so it is taken raw: everything after "&cookie=" up to a trailing "&mirror=0"
// or "&mirror=1", or the end. Every other value is url-decoded ("+" is a space); the client
// encodes local (GBK) text, which is turned into UTF-8.
[[nodiscard]] ServiceRequest ParseFormText(std::string_view text);

// A query in an address: as a form, but a downloader that fetches the address escapes the
// spaces of the raw cookie, so "%20" in the cookie is a space again.
[[nodiscard]] ServiceRequest ParseQueryText(std::string_view query);

}  // namespace ferrodot::parsing
