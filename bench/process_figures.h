#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace ferrodot::bench {

// utime + stime of a process itself (all its threads, none of its children), in clock ticks;
// -1 once it is gone.
inline long long OwnCpuTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size()) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long sum = 0;
    for (int i = 3; fields >> field && i <= 15; ++i) {  // field 3 is the state
        if (i == 14 || i == 15) sum += std::stoll(field);
    }
    return sum;
}

// A figure of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when the process is gone.
inline long long StatusKb(int pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name + ":", 0) == 0) return std::stoll(line.substr(name.size() + 1));
    }
    return -1;
}

}  // namespace ferrodot::bench
