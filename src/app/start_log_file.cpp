#include "app/start_log_file.h"

#include <filesystem>
#include <system_error>

#include "app/clock.h"
#include "app/date_time_format.h"
#include "app/dialogs.h"
#include "app/logger.h"

namespace ferrodot {

std::string OpenStartLogFile(Logger& logger, Dialogs& dialogs, const Clock& clock,
                             const std::string& stateFolder) {
    const std::string logFolder = stateFolder + "/logs";  // made with the file
    // Date and time come from two readings of the clock.
    const std::string date = FormatDateTime(clock.Now(), "yyyy-M-d", "");
    const std::string time = FormatDateTime(clock.Now(), "", "hh_mm_ss");
    std::string path = logFolder + "/" + date + " " + time + ".log";
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        if (const std::error_code failure = CreateLogFile(path)) {
            dialogs.Message("创建日志文件失败！错误码: " + std::to_string(failure.value()),
                            "日志文件", DialogIcon::Warning);
        }
    }
    logger.OpenFile(path);  // when this fails, lines reach the log box only
    return path;
}

}  // namespace ferrodot
