#pragma once

#include <string>
#include <vector>

namespace ferrodot {

// The player window's title; it tells the keys.
inline constexpr const char* kPlayerWindowTitle =
    "Ferrodot - Player | [F] 全屏, [空格] 暂停, [方向键] 控制进度, [ESC] 退出 | "
    "按住鼠标右键左右滑动控制进度";

// The player's argument vector, args[0] first; the address stays one argument whatever it holds.
std::vector<std::string> PlayerArguments(const std::string& mirrorAddress);

// The web player page for a mirror file: page + "?url=" + the address as UTF-8 percent-encoding
// + "&av=" + the episode's avid.
std::string PlayerPageAddress(const std::string& page, const std::string& mirrorAddress,
                              const std::string& avid);

}  // namespace ferrodot
