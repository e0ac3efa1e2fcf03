#pragma once

#include "fuzz_support.h"
#include "site/site_answer.h"
#include "site/site_api.h"

namespace ferrodot::fuzz {

// What every failure promises: never the service's success code, a message in UTF-8.
inline void CheckSiteError(const site::SiteError& error) {
    FUZZ_CHECK(error.code != 200);
    FUZZ_CHECK(!error.message.empty());
    FUZZ_CHECK(IsUtf8(error.message));
}

template <class T>
bool CheckedOk(const site::SiteResult<T>& result) {
    if (!result.Ok()) CheckSiteError(result.Error());
    return result.Ok();
}

// The payload of an API answer body, as the site client reads it; nullptr when there is none.
inline std::optional<site::Json> SitePayload(std::string_view body, const char* payloadKey) {
    long long siteCode = 0;
    auto answer = site::ReadSiteAnswer(body, payloadKey, &siteCode);
    if (!CheckedOk(answer)) return std::nullopt;
    FUZZ_CHECK(siteCode == 0);
    return std::move(answer.Value());
}

}  // namespace ferrodot::fuzz
