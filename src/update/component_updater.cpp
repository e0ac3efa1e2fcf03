#include "update/component_updater.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/dialogs.h"
#include "app/file_digest.h"
#include "app/logger.h"
#include "download/process.h"
#include "net/ascii_text.h"
#include "update/component_address.h"
#include "update/file_install.h"

namespace ferrodot {
namespace {

constexpr const char* kCaption = "组件更新";

// A file or link of that name that a delete would remove; a folder in the way is not one.
bool HasFileAt(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

void RemoveQuietly(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

enum class WgetResult { NotStarted, Done, Failed, Stopped };

WgetResult RunWget(const std::string& programFolder, const std::string& target,
                   const std::string& address, std::stop_token stop) {
    ProcessCommand command;
    command.program = FindProgram("wget", programFolder);
    if (command.program.empty()) return WgetResult::NotStarted;
    command.args = {"wget", "--prefer-family=IPv4", "-O", target, address};
    command.workingDirectory = programFolder;
    command.captureOutput = true;  // there is no console window to show it in
    auto child = ChildProcess::Start(command);
    if (!child) return WgetResult::NotStarted;
    for (;;) {
        if (stop.stop_requested()) {
            child->Kill();
            child->Wait();
            return WgetResult::Stopped;
        }
        if (!child->ReadOutput(std::chrono::milliseconds(250)).empty()) continue;
        if (const auto code = child->WaitFor(std::chrono::milliseconds(100)))
            return *code == 0 ? WgetResult::Done : WgetResult::Failed;
    }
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
                                         std::stop_token stop) {
    logger_.WriteLog("开始更新 " + fileName, LogLevel::Info);

    if (!IsTrustedComponentAddress(address))
        return Fail("组件下载地址不可信，更新未完成！", "组件下载地址不可信！");

    const std::string temporary = FreshTemporaryFile();
    const WgetResult result = temporary.empty() ? WgetResult::NotStarted
                                                : RunWget(programFolder_, temporary, address, stop);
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
    const std::string target = programFolder_ + "/" + fileName;
    if (HasFileAt(target) && std::remove(target.c_str()) != 0) {
        RemoveQuietly(staged);
        return Fail("删除旧二进制文件失败，组件更新未完成！", "删除旧二进制文件失败！");
    }
    if (std::rename(staged.c_str(), target.c_str()) != 0) {
        RemoveQuietly(staged);
        return Fail("移动文件失败，组件更新未完成！", "移动文件失败！");
    }

    logger_.WriteLog("组件 " + fileName + " 更新成功！", LogLevel::Info);
    return true;
}

}  // namespace ferrodot
