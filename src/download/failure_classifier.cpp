/*
 * Reduces what is left of a failed step to one TaskFailure holding a kind, a detail text and,
 * where known, an HTTP status. Output of wget, aria2c and ffmpeg is cut into message lines,
 * cleaned of progress redraws and address queries, and matched against fixed phrases. For a
 * download, the exit code is consulted only when no line names a cause. System errors and request
 * results take their own paths, which read no tool output. Nothing is kept between calls, so each
 * result depends on the arguments alone.
 */
#include "download/failure_classifier.h"

#include <cerrno>
#include <vector>

#include "os/error_numbers.h"

namespace ferrodot {

namespace {

bool Has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// A redraw of a progress display: wget's bar, aria2c's readout, ffmpeg's statistics.
bool IsProgressLine(std::string_view line) {
    return Has(line, "%[") || line.starts_with("[#") || line.starts_with("frame=") ||
           line.starts_with("size=");
}

// aria2c's closing advice, which says nothing about the failure.
bool IsAdvice(std::string_view line) {
    return line.starts_with("aria2 will resume") || line.starts_with("If there are any errors");
}

// A line of nothing but blanks gives an empty view, which MessageLines drops. The result points
// into `line` and must not outlive it.
std::string_view Trimmed(std::string_view line) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = line.find_last_not_of(" \t");
    return line.substr(first, last - first + 1);
}

// Every address keeps its scheme, host and path; its query (tokens, perhaps a cookie) goes.
std::string HideQueries(std::string_view line) {
    std::string out;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t scheme = line.find("://", at);
        if (scheme == std::string_view::npos) break;
        // An address is taken to run up to the next blank, tab or quote, since the tools print
        // addresses both bare and quoted.
        const std::size_t end = line.find_first_of(" \t'\"", scheme);
        const std::size_t stop = end == std::string_view::npos ? line.size() : end;
        const std::size_t query = line.find('?', scheme);
        // A '?' at or beyond `stop` belongs to later text, so this address is copied whole.
        if (query == std::string_view::npos || query >= stop) {
            out.append(line.substr(at, stop - at));
        } else {
            out.append(line.substr(at, query - at));
            out.append("?…");
        }
        at = stop;
    }
    // Copies the text after the last address, or the whole line when it holds none. When an
    // address ended the line, `at` equals its size and nothing is added.
    out.append(line.substr(std::min(at, line.size())));
    return out;
}

// Splits at '\r' as well as '\n', because progress displays redraw themselves with a bare carriage
// return and would otherwise be glued to the message after them. The empty piece inside a "\r\n"
// is dropped with the other blank lines.
std::vector<std::string> MessageLines(std::string_view output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= output.size()) {
        std::size_t end = output.find_first_of("\r\n", start);
        // Output that lacks a final line break still yields its last line. `start` then becomes
        // size + 1, which ends the loop.
        if (end == std::string_view::npos) end = output.size();
        const std::string_view line = Trimmed(output.substr(start, end - start));
        if (!line.empty() && !IsProgressLine(line) && !IsAdvice(line))
            lines.push_back(HideQueries(line));
        start = end + 1;
    }
    return lines;
}

// The number after `key` in `line` (up to three digits), or 0.
int NumberAfter(std::string_view line, std::string_view key) {
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos) return 0;
    int value = 0;
    // Only the first occurrence of `key` is read. "ERROR 404: Not Found" builds 4, 40, 404 and
    // stops at the third digit; a key followed by a word gives 0, which callers reject by asking
    // for at least 100.
    for (std::size_t i = at + key.size(); i < line.size() && i < at + key.size() + 3; ++i) {
        if (line[i] < '0' || line[i] > '9') break;
        value = value * 10 + (line[i] - '0');
    }
    return value;
}

// Folds ASCII letters only, and only in `text`, so `lowerPart` must already be in lower case.
bool HasNoCase(std::string_view text, std::string_view lowerPart) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return Has(lower, lowerPart);
}

// What one message line of wget, aria2c or ffmpeg says went wrong; Unknown when it does not.
FailureKind KindOfLine(std::string_view line, int& httpStatus) {
    // The order of the tests decides when a line matches several: local causes such as a full disk
    // come before HTTP and network ones. `httpStatus` is written only on the paths that return
    // HttpStatus.
    if (Has(line, "No space left on device") || Has(line, "Disk quota exceeded"))
        return FailureKind::DiskFull;
    if (Has(line, "Permission denied") || Has(line, "Read-only file system"))
        return FailureKind::NoPermission;
    if (const int status = NumberAfter(line, "ERROR "); status >= 100) {  // wget
        httpStatus = status;
        return FailureKind::HttpStatus;
    }
    if (const int status = NumberAfter(line, "status="); status >= 100) {  // aria2c
        httpStatus = status;
        return FailureKind::HttpStatus;
    }
    // The trailing space in the errorCode patterns keeps a number from matching a longer one, so
    // "errorCode=3 " does not match "errorCode=30 ". A line that also carries "status=" has
    // returned above with the real status.
    if (Has(line, "errorCode=3 ")) {  // aria2c: resource not found
        httpStatus = 404;
        return FailureKind::HttpStatus;
    }
    if (Has(line, "errorCode=9 ")) return FailureKind::DiskFull;
    if (HasNoCase(line, "timed out") || Has(line, "errorCode=2 ")) return FailureKind::TimedOut;
    for (const char* text :
         {"unable to resolve host", "Connection refused", "Network is unreachable",
          "No route to host", "Name or service not known", "Temporary failure in name resolution",
          "errorCode=6 ", "errorCode=19 "}) {
        if (Has(line, text)) return FailureKind::Network;
    }
    return FailureKind::Unknown;
}

// What an exit code alone says, when no line did.
FailureKind KindOfExit(int code, bool aria2c, int& httpStatus) {
    // aria2c exits with the same numbers it prints as errorCode, so these cases agree with
    // KindOfLine. Code 3 means the resource was not found, hence the 404.
    if (aria2c) {
        switch (code) {
            case 2:
                return FailureKind::TimedOut;
            case 3:
                httpStatus = 404;
                return FailureKind::HttpStatus;
            case 6:
            case 19:
                return FailureKind::Network;
            case 9:
                return FailureKind::DiskFull;
            default:
                return FailureKind::Unknown;
        }
    }
    // wget exits with 4 on a network failure and with 8 when the server answered with an error.
    // Code 8 does not say which error, so `httpStatus` is left alone.
    if (code == 4) return FailureKind::Network;
    if (code == 8) return FailureKind::HttpStatus;
    return FailureKind::Unknown;
}

}  // namespace

FailureKind FailureKindOf(std::error_code error) {
    // Error numbers mean errno values only in these two categories; the same number from another
    // category could stand for anything, so it becomes Unknown.
    const bool errnoValue =
        error.category() == std::generic_category() || error.category() == std::system_category();
    if (!error || !errnoValue) return FailureKind::Unknown;
    // Asked ahead of the switch so that an exhausted quota counts as a full disk, just as ENOSPC
    // does.
    if (IsQuotaExceeded(error.value())) return FailureKind::DiskFull;
    switch (error.value()) {
        case ENOSPC:
            return FailureKind::DiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
            return FailureKind::NoPermission;
        // ENOTDIR means that a part of the path exists but is no folder, so the folder asked for
        // cannot be there either.
        case ENOENT:
        case ENOTDIR:
            return FailureKind::FolderMissing;
        default:
            return FailureKind::Unknown;
    }
}

std::string LastMessageLine(std::string_view output) {
    std::vector<std::string> lines = MessageLines(output);
    return lines.empty() ? std::string() : std::move(lines.back());
}

TaskFailure DownloaderFailure(FailedStep step, std::string_view output, std::optional<int> exitCode,
                              bool aria2c) {
    const std::vector<std::string> lines = MessageLines(output);
    TaskFailure failure{.step = step};
    // The latest line that names a cause is the cause: earlier ones were retried.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        // KindOfLine stores the status straight into `failure`. Lines it calls Unknown leave it
        // untouched, so searching on carries nothing over from them.
        const FailureKind kind = KindOfLine(*line, failure.httpStatus);
        if (kind != FailureKind::Unknown) {
            failure.kind = kind;
            failure.detail = *line;
            return failure;
        }
    }
    const char* program = aria2c ? "aria2c" : "wget";
    // Reached when no line named a cause. The last line still serves as detail beside the kind
    // drawn from the code, and the program's name with its code stands in when nothing was
    // printed.
    if (exitCode && *exitCode != 0) {
        failure.kind = KindOfExit(*exitCode, aria2c, failure.httpStatus);
        failure.detail = lines.empty()
                             ? std::string(program) + " 退出码 " + std::to_string(*exitCode)
                             : lines.back();
    } else {
        // With an exit code of 0, or none, and no telling line, `kind` keeps its default and only
        // the detail is filled in.
        failure.detail = "下载的文件是空的";
    }
    return failure;
}

TaskFailure MergeFailure(std::string_view output, int exitCode) {
    TaskFailure failure{.step = FailedStep::Merge, .kind = FailureKind::JoinFailed};
    // Unlike DownloaderFailure, this looks at the last message alone and does not search
    // backwards.
    failure.detail = LastMessageLine(output);
    if (failure.detail.empty()) {
        failure.detail = "ffmpeg 退出码 " + std::to_string(exitCode);
        return failure;
    }
    // Only a full disk or a lack of permission is more telling than JoinFailed; any other kind is
    // ignored. KindOfLine may have stored a status for an ignored kind, so it is set back to 0.
    const FailureKind kind = KindOfLine(failure.detail, failure.httpStatus);
    if (kind == FailureKind::DiskFull || kind == FailureKind::NoPermission) failure.kind = kind;
    failure.httpStatus = 0;
    return failure;
}

TaskFailure RequestFailure(FailedStep step, HttpError error, long httpStatus,
                           const std::string& serviceMessage) {
    TaskFailure failure{.step = step};
    switch (error) {
        // Only None goes on to the checks below, because only then is there an answer whose status
        // and message can be judged. Cancelled returns without a detail.
        case HttpError::None:
            break;
        case HttpError::Timeout:
            failure.kind = FailureKind::TimedOut;
            failure.detail = HttpErrorName(error);
            return failure;
        case HttpError::Cancelled:
            failure.kind = FailureKind::Cancelled;
            return failure;
        default:
            failure.kind = FailureKind::Network;
            failure.detail = HttpErrorName(error);
            return failure;
    }
    // An error status wins over `serviceMessage`, which is then not kept. With status 200, a
    // message gives ServiceMessage, and an empty one leaves the default kind with a detail saying
    // the answer was empty.
    if (httpStatus >= 400) {
        failure.kind = FailureKind::HttpStatus;
        failure.httpStatus = static_cast<int>(httpStatus);
    } else if (!serviceMessage.empty()) {
        failure.kind = FailureKind::ServiceMessage;
        failure.detail = serviceMessage;
    } else {
        failure.detail = "解析服务的回答是空的";
    }
    return failure;
}

TaskFailure FolderFailure(const std::string& folder, std::error_code error,
                          bool saveFolderMissing) {
    TaskFailure failure{.step = FailedStep::CreateFolder};
    failure.kind = FailureKindOf(error);
    // A missing save folder outranks the error of the attempt, so EACCES becomes FolderMissing
    // here, but a full disk keeps its own kind.
    if (saveFolderMissing && failure.kind != FailureKind::DiskFull)
        failure.kind = FailureKind::FolderMissing;
    failure.detail = folder + (error ? "：" + error.message() : std::string());
    return failure;
}

}  // namespace ferrodot
