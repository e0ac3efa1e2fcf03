/*
 * Sums up a file's identity, size and times so that two stamps can be compared to notice a change
 * or a replacement. The values come from one open handle, so they describe the same file even if
 * the path is given to another meanwhile.
 */
#include "os/file_stamp.h"

#include <windows.h>

#include "os/windows/utf16.h"

namespace ferrodot {
namespace {

// 100-nanosecond ticks since 1601 as nanoseconds since 1970.
std::int64_t Nanoseconds(std::int64_t ticks) {
    // 11,644,473,600 seconds lie between the two epochs. One second after 1970 began, 10,000,000
    // ticks remain, and times 100 that is 1,000,000,000 nanoseconds.
    constexpr std::int64_t kTicksTo1970 = 116444736000000000;
    return (ticks - kTicksTo1970) * 100;
}

std::int64_t Ticks(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

}  // namespace

FileStamp FileStampOf(const std::string& path) {
    // Opened for its attributes only, sharing everything: never in the way of a writer.
    const win::OwnedHandle file(
        ::CreateFileW(win::WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.ok() || !::GetFileInformationByHandle(file.get(), &info)) return {};
    FILE_BASIC_INFO basic{};
    // The change time also moves when only attributes change. Where it cannot be had, the last
    // write time stands in.
    const std::int64_t changed =
        ::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof(basic))
            ? Nanoseconds(basic.ChangeTime.QuadPart)
            : Nanoseconds(Ticks(info.ftLastWriteTime));
    return {true,
            info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
            (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
            Nanoseconds(Ticks(info.ftLastWriteTime)),
            changed};
}

}  // namespace ferrodot
