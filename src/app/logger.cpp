#include "app/logger.h"

#include <system_error>

#include "app/date_time_format.h"
#include "net/text_encoding.h"
#include "os/file_ops.h"
#include "os/paths.h"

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
    std::FILE* file = OpenExistingForWriting(path);
    if (file == nullptr) return false;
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

std::error_code CreateLogFile(const std::string& path) {
    const std::string folder = DirectoryOf(path);
    if (!folder.empty()) CreateDirectories(folder);
    return CreateEmptyFile(path);
}

}  // namespace ferrodot
