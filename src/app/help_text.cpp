/*
 * Answers the switches that only ask for text: the arguments are scanned in order, and the first
 * match returns the fixed help or a line built from `version`, both with their line end.
 */
#include "app/help_text.h"

namespace ferrodot {

namespace {

// The -a and -e switches are only described here; the scan below passes over them.
constexpr std::string_view kHelp =
    "用法：ferrodot [选项]\n"
    "Ferrodot SE 下载视频网站的视频和番剧：粘贴链接并解析，下载其中的分P或剧集；\n"
    "订阅的番剧（自动任务）可以定时无人值守地更新。\n"
    "\n"
    "选项：\n"
    "  -a, --autoTask   启动后立即执行自动任务，下载订阅番剧中尚未下载的剧集\n"
    "  -e, --autoExit   勾选“队列完成后自动退出(-e)”：下载队列完成后程序自动退出\n"
    "      --help       显示本帮助并退出\n"
    "      --version    显示版本并退出\n"
    "\n"
    "例如每晚更新订阅的番剧：ferrodot -a -e\n"
    "设置和列表保存在 ferrodot.ini、apiList.txt 和 ferrodotList.txt 中：便携版在程序所在的\n"
    "文件夹，安装版在 ~/.config/ferrodot。\n";

}  // namespace

std::optional<std::string> InformationRequested(const std::vector<std::string>& arguments,
                                                std::string_view version) {
    for (const std::string& argument : arguments) {
        if (argument == "--help") return std::string(kHelp);
        if (argument == "--version") return "Ferrodot SE " + std::string(version) + "\n";
    }
    return std::nullopt;
}

}  // namespace ferrodot
