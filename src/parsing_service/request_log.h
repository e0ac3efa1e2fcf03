#pragma once

#include <string>

#include "parsing_service/service_server.h"

namespace ferrodot::parsing {

// One log line for a request: kind, link, code and milliseconds. Control characters of the link
// become "?" and a long link is cut, so a request cannot forge or flood log lines.
std::string RequestLogLine(const RequestRecord& record);

}  // namespace ferrodot::parsing
