#pragma once

#include <optional>
#include <string>

#include "net/http_client.h"

namespace ferrodot {

// What fetching one thing gave: the thing, or why there is none, in words a log line ends with
// ("HTTP 404", "连接超时", the service's message, ...).
template <typename T>
struct [[nodiscard]] Fetched {
    std::optional<T> value{};
    std::string why{};  // "" with a value
};

// Why a transfer gave no usable answer: no answer at all, or an error status; "" when an answer
// with a status below 400 came.
std::string TransferFailureText(const HttpResponse& response);

}  // namespace ferrodot
