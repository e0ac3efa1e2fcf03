#include "update/component_updater.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/dialogs.h"
#include "app/file_digest.h"
#include "app/logger.h"
#include "net/ascii_text.h"
#include "net/http_client.h"
#include "os/process.h"
#include "update/component_address.h"
#include "update/file_install.h"

namespace ferrodot {
namespace {

constexpr const char* kCaption = "组件更新";
constexpr long kChainSeconds = 60;

void RemoveQuietly(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

enum class WgetResult { NotStarted, Done, Failed, Stopped };

// Where a chain of redirects from `address` ends, walked by the HTTP client, which never lets an
// https address lead to plain http. nullopt when the chain breaks or leads somewhere untrusted.
std::optional<std::string> ChainEnd(const std::string& address, const std::stop_token& stop) {
    HttpRequestOptions options;
    options.url = address;
    options.method = 2;  // HEAD
    options.stop = stop;
    options.timeoutSeconds = kChainSeconds;
    const HttpResponse response = HttpFetch(options);
    if (!response.Answered()) return std::nullopt;
    const std::string end = response.url.empty() ? address : response.url;
    if (!IsTrustedComponentAddress(end)) return std::nullopt;
    return end;
}

WgetResult RunWget(const std::string& wget, const std::string& programFolder,
                   const std::string& target, const std::string& address,
                   const std::stop_token& stop) {
    ProcessCommand command;
    command.program = wget;
    // wget would follow a redirect to any scheme; it gets the end of the chain instead.
    command.args = {"wget", "--prefer-family=IPv4", "--max-redirect=0", "-O", target, address};
    command.workingDirectory = programFolder;
    command.captureOutput = true;  // there is no console window to show it in
    auto child = ChildProcess::Start(command);
    if (!child) return WgetResult::NotStarted;
    for (;;) {
        if (stop.stop_requested()) {
            child->Kill();
            (void)child->Wait();  // reaps the killed wget; the stop is the result
            return WgetResult::Stopped;
        }
        if (!child->ReadOutput(std::chrono::milliseconds(250)).empty()) continue;
        if (const auto code = child->WaitFor(std::chrono::milliseconds(100)))
            return *code == 0 ? WgetResult::Done : WgetResult::Failed;
    }
}

WgetResult Download(const std::string& programFolder, const std::string& target,
                    const std::string& address, const std::stop_token& stop) {
    const std::string wget = FindProgram("wget", programFolder);
    if (wget.empty() || target.empty()) return WgetResult::NotStarted;
    const std::optional<std::string> end = ChainEnd(address, stop);
    if (stop.stop_requested()) return WgetResult::Stopped;
    if (!end) return WgetResult::Failed;
    return RunWget(wget, programFolder, target, *end, stop);
}

}  // namespace

ComponentUpdater::ComponentUpdater(std::string programFolder, Logger& logger, Dialogs& dialogs)
    : programFolder_(std::move(programFolder)), logger_(logger), dialogs_(dialogs) {}

bool ComponentUpdater::Fail(const std::string& logLine, const std::string& message) {
    logger_.WriteLog(logLine, LogLevel::Error);
    dialogs_.Message(message, kCaption, DialogIcon::Warning);
    return false;
}

bool ComponentUpdater::DownloadComponent(const std::string& fileName, const std::string& address,
                                         const std::optional<std::string>& checksum,
                                         const std::stop_token& stop) {
    logger_.WriteLog("开始更新 " + fileName, LogLevel::Info);

    if (!IsTrustedComponentAddress(address))
        return Fail("组件下载地址不可信，更新未完成！", "组件下载地址不可信！");

    const std::string temporary = FreshTemporaryFile();
    const WgetResult result = Download(programFolder_, temporary, address, stop);
    if (result != WgetResult::Done && !temporary.empty()) RemoveQuietly(temporary);
    switch (result) {
        case WgetResult::NotStarted:
            return Fail("启动下载失败，更新未完成！", "启动下载失败，更新未完成！");
        case WgetResult::Failed:
            // Whatever wget left behind is not the component.
            return Fail("下载组件失败，更新未完成！", "下载组件失败！");
        case WgetResult::Stopped:
            // The program is closing: no box any more.
            logger_.WriteLog("下载已取消，组件更新未完成！", LogLevel::Warn);
            return false;
        case WgetResult::Done:
            break;
    }

    if (checksum && !checksum->empty() && FileMd5Hex(temporary) != AsciiLowered(*checksum)) {
        RemoveQuietly(temporary);
        return Fail("下载文件校验失败，更新未完成！", "下载文件校验失败！");
    }

    // Staged next to the target first, so a failure from here on never costs the old file.
    const std::string staged = StageExecutable(temporary, programFolder_);
    if (staged.empty()) {
        RemoveQuietly(temporary);
        return Fail("移动文件失败，组件更新未完成！", "移动文件失败！");
    }
    // One rename replaces the old file: it stays in place, working, until the new one is.
    const std::string target = programFolder_ + "/" + fileName;
    if (std::rename(staged.c_str(), target.c_str()) != 0) {
        RemoveQuietly(staged);
        return Fail("移动文件失败，组件更新未完成！", "移动文件失败！");
    }

    logger_.WriteLog("组件 " + fileName + " 更新成功！", LogLevel::Info);
    return true;
}

}  // namespace ferrodot
