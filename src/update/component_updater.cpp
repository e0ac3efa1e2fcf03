#include "update/component_updater.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/dialogs.h"
#include "app/logger.h"
#include "download/process.h"
#include "update/component_address.h"
#include "update/file_install.h"
#include "update/file_md5.h"

namespace ferrodot {
namespace {

constexpr const char* kCaption = "组件更新";

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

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

// wget's exit status; nullopt when it could not be started.
std::optional<int> RunWget(const std::string& programFolder, const std::string& target,
                           const std::string& address) {
    ProcessSpec spec;
    spec.program = FindProgram("wget", programFolder);
    if (spec.program.empty()) return std::nullopt;
    spec.args = {"wget", "--prefer-family=IPv4", "-O", target, address};
    spec.workingDirectory = programFolder;
    spec.captureOutput = true;  // there is no console window to show it in
    auto child = ChildProcess::Start(spec);
    if (!child) return std::nullopt;
    for (;;) {
        if (!child->ReadOutput(std::chrono::seconds(1)).empty()) continue;
        if (const auto code = child->WaitFor(std::chrono::milliseconds(200))) return code;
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
                                         const std::optional<std::string>& checksum) {
    logger_.WriteLog("开始更新 " + fileName, LogLevel::Info);

    if (!IsTrustedComponentAddress(address))
        return Fail("组件下载地址不可信，更新未完成！", "组件下载地址不可信！");

    const std::string temporary = FreshTemporaryFile();
    const std::optional<int> status =
        temporary.empty() ? std::nullopt : RunWget(programFolder_, temporary, address);
    if (!status) {
        if (!temporary.empty()) RemoveQuietly(temporary);
        return Fail("启动下载失败，更新未完成！", "启动下载失败，更新未完成！");
    }
    if (*status != 0) {
        // Whatever wget left behind is not the component.
        RemoveQuietly(temporary);
        return Fail("下载组件失败，更新未完成！", "下载组件失败！");
    }

    if (checksum && !checksum->empty() && FileMd5(temporary) != Lower(*checksum)) {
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
