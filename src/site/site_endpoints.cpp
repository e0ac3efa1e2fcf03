#include <cstdlib>

#include "site/site_api.h"

namespace ferrodot::site {
namespace {

void ApplyVariable(const char* name, std::string& base) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return;
    base = value;
    while (!base.empty() && base.back() == '/') base.pop_back();
}

}  // namespace

SiteEndpoints SiteEndpointsFromEnvironment() {
    SiteEndpoints endpoints;
    ApplyVariable("FERRODOT_SITE_API", endpoints.api);
    ApplyVariable("FERRODOT_SITE_PASSPORT", endpoints.passport);
    ApplyVariable("FERRODOT_SITE_SHORT_LINKS", endpoints.shortLinks);
    return endpoints;
}

}  // namespace ferrodot::site
