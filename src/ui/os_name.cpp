/*
 * Formats the system's product name, CPU and kernel version into one line, with the formatting
 * kept apart from the Qt queries that supply the values.
 */
#include "ui/os_name.h"

#include <QString>
#include <QSysInfo>

namespace ferrodot {

std::string ComposeOsName(std::string_view productName, std::string_view cpuArchitecture,
                          std::string_view kernelVersion) {
    if (productName.empty()) return {};
    std::string cpu(cpuArchitecture);
    // Another name, such as "arm64", passes through as it is.
    if (cpu == "x86_64")
        cpu = "x64";
    else if (cpu == "i386")
        cpu = "x86";
    std::string name(productName);
    if (!cpu.empty()) name += " " + cpu;
    return name + " (Kernel:" + std::string(kernelVersion) + ")";
}

std::string OsNameText() {
    return ComposeOsName(QSysInfo::prettyProductName().toStdString(),
                         QSysInfo::currentCpuArchitecture().toStdString(),
                         QSysInfo::kernelVersion().toStdString());
}

}  // namespace ferrodot
