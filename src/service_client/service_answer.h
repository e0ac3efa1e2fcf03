#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "net/json_document.h"

namespace ferrodot {

enum class AnswerStatus {
    Ok,
    Empty,    // no body: the request failed
    NotJson,  // the body does not parse
    BadCode,  // parsed, but `code` is not 200; `msg` says why
};

// How an answer was judged, without what it carries.
struct AnswerVerdict {
    AnswerStatus status = AnswerStatus::Empty;
    std::string message{};  // `msg`
    // A failure answer whose `retry_after` names a number of seconds: the video site limits the
    // access rate, and asking again before then is no use.
    std::optional<std::chrono::seconds> retryAfter{};
    // A failure answer that has a `retry_after` at all, a number or not.
    bool namesRetryAfter = false;

    bool Ok() const { return status == AnswerStatus::Ok; }
    std::string Message() const { return message; }
    // Services that do not send `retry_after` give nullopt, and their failures stay ordinary.
    std::optional<std::chrono::seconds> RetryAfter() const { return retryAfter; }
    // Why the answer failed, as the log and boxes say it: the service's `msg`, or what kept
    // the answer from being read.
    std::string FailureText() const;
};

// One judged answer with its parsed body, for the readers of this client. `json` holds the
// parsed answer when the status is Ok or BadCode.
struct [[nodiscard]] ServiceAnswer : AnswerVerdict {
    JsonDocument json;
};

// One judged answer with what it carries, read into `data` (neutral values when it carries
// nothing readable).
template <typename Data>
struct [[nodiscard]] TypedAnswer : AnswerVerdict {
    Data data{};
};

}  // namespace ferrodot
