#include "app/logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "net/paths.h"
#include "net/text_encoding.h"

namespace ferrodot {

const char* LevelText(LogLevel level) {
    switch (level) {
        case LogLevel::Warn:
            return "WARN";
        case LogLevel::Error:
            return "ERROR";
        case LogLevel::Info:
            break;
    }
    return "INFO";
}

namespace {

// Texts from outside reach log lines: a line break in one must not start a forged line, so
// control characters are written as escapes.
void AppendEscaped(std::string& line, std::string_view message) {
    static const char kHex[] = "0123456789abcdef";
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            line += "\\r";
        } else if (c == '\n') {
            line += "\\n";
        } else if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 0xF];
        } else {
            line += c;
        }
    }
}

}  // namespace

Logger::Logger(const Clock& clock) : clock_(clock) {}

Logger::~Logger() {
    CloseFile();
}

bool Logger::OpenFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::FILE* file = ::fdopen(fd, "w");
    if (file == nullptr) {
        ::close(fd);
        return false;
    }
    std::lock_guard lock(mutex_);
    if (file_ != nullptr) std::fclose(file_);
    file_ = file;
    return true;
}

void Logger::CloseFile() {
    std::lock_guard lock(mutex_);
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

void Logger::SetSink(LogSink* sink) {
    std::lock_guard lock(mutex_);
    sink_ = sink;
}

void Logger::WriteLog(std::string_view message, LogLevel level) {
    std::string line;
    line.reserve(message.size() + 24);
    // The stamp is taken under the lock so that the lines' times never run backwards.
    std::lock_guard lock(mutex_);
    line += '[';
    line += FormatDateTime(clock_.Now(), "", "hh:mm:ss", true);
    line += ' ';
    line += LevelText(level);
    line += "] ";
    AppendEscaped(line, message);
    if (sink_ != nullptr) sink_->AppendLogLine(line);
    if (file_ != nullptr) {
        const std::string local = Utf8ToLocal(line) + "\r\n";
        // One write per line, flushed at once, so readers of the file see whole lines.
        std::fwrite(local.data(), 1, local.size(), file_);
        std::fflush(file_);
    }
}

namespace {

void AppendNumber(std::string& out, int value, std::size_t minDigits) {
    std::string digits = std::to_string(value);
    if (digits.size() < minDigits) out.append(minDigits - digits.size(), '0');
    out += digits;
}

// Expands one picture. `letters` are the picture letters this part knows; anything else, and
// text in single quotes, is copied as it is.
std::string ExpandPicture(const std::tm& t, std::string_view picture, std::string_view letters,
                          bool force24Hour) {
    std::string out;
    std::size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        if (c == '\'') {
            const std::size_t close = picture.find('\'', i + 1);
            const std::size_t end = close == std::string_view::npos ? picture.size() : close;
            if (end == i + 1 && close != std::string_view::npos) {
                out += '\'';  // '' is a quote character
            } else {
                out.append(picture.substr(i + 1, end - i - 1));
            }
            i = close == std::string_view::npos ? picture.size() : close + 1;
            continue;
        }
        if (letters.find(c) == std::string_view::npos) {
            out += c;
            ++i;
            continue;
        }
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) ++run;
        i += run;
        const std::size_t width = run >= 2 ? 2 : 1;
        switch (c) {
            case 'y':
                if (run >= 3) {
                    AppendNumber(out, t.tm_year + 1900, 1);
                } else {
                    AppendNumber(out, (t.tm_year + 1900) % 100, width);
                }
                break;
            case 'M':
                AppendNumber(out, t.tm_mon + 1, width);
                break;
            case 'd':
                AppendNumber(out, t.tm_mday, width);
                break;
            case 'H':
                AppendNumber(out, t.tm_hour, width);
                break;
            case 'h': {
                int hour = t.tm_hour;
                if (!force24Hour) {
                    hour %= 12;
                    if (hour == 0) hour = 12;
                }
                AppendNumber(out, hour, width);
                break;
            }
            case 'm':
                AppendNumber(out, t.tm_min, width);
                break;
            case 's':
                AppendNumber(out, t.tm_sec, width);
                break;
            case 't':
                if (!force24Hour)
                    out += run >= 2 ? (t.tm_hour < 12 ? "AM" : "PM") : (t.tm_hour < 12 ? "A" : "P");
                break;
            default:
                break;
        }
    }
    return out;
}

}  // namespace

std::string FormatDateTime(std::chrono::system_clock::time_point time, std::string_view dateFormat,
                           std::string_view timeFormat, bool force24Hour) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return {};
    std::string text;
    if (dateFormat.size() >= 3) text += ExpandPicture(local, dateFormat, "yMd", force24Hour);
    if (timeFormat.size() >= 3) text += ExpandPicture(local, timeFormat, "hHmst", force24Hour);
    return text;
}

int CreateLogFile(const std::string& path) {
    const std::string folder = DirectoryOf(path);
    if (!folder.empty()) CreateDirectories(folder);
    // 1 means success to the caller, so the one errno that equals it is reported as EACCES.
    const auto failure = [](int code) { return code == 1 ? EACCES : code; };
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return failure(errno);
    if (::ftruncate(fd, 0) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return failure(code);
    }
    ::close(fd);
    return 1;
}

}  // namespace ferrodot
