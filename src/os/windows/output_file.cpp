#include "os/output_file.h"

#include <windows.h>

#include "os/windows/utf16.h"

namespace ferrodot {

namespace {

// Emptied once this much has been read: the output of a child that runs for hours stays small.
constexpr std::size_t kEmptyAt = std::size_t{256} * 1024;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring TemporaryFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    return length > 0 && length <= MAX_PATH ? std::wstring(buffer, length) : std::wstring(L".\\");
}

}  // namespace

// Two handles on one file that goes when the last is closed: ours reads at its own offsets,
// the child's may only append, so that it writes at the end after the file is emptied.
struct OutputFile::Handles {
    win::OwnedHandle reader;
    win::OwnedHandle writer;
};

OutputFile::OutputFile(NativeHandle handle, std::unique_ptr<Handles> handles)
    : handle_(handle), handles_(std::move(handles)) {}

std::unique_ptr<OutputFile> OutputFile::Create() {
    auto handles = std::make_unique<Handles>();
    const std::wstring folder = TemporaryFolder();
    for (int attempt = 0; attempt < 100 && !handles->reader.ok(); ++attempt) {
        const std::wstring path = folder + win::Widen("ferrodot-output-" + win::RandomName());
        handles->reader.Reset(::CreateFileW(
            path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (!handles->reader.ok() && ::GetLastError() != ERROR_FILE_EXISTS) return nullptr;
        if (!handles->reader.ok()) continue;
        // Inheritable: the child gets it as its output.
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        handles->writer.Reset(::CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShareAll,
                                            &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_TEMPORARY,
                                            nullptr));
        if (!handles->writer.ok()) return nullptr;
    }
    if (!handles->reader.ok()) return nullptr;
    const auto writer = reinterpret_cast<NativeHandle>(handles->writer.get());
    return std::unique_ptr<OutputFile>(new OutputFile(writer, std::move(handles)));
}

OutputFile::~OutputFile() = default;

std::string OutputFile::TakeNew() {
    std::string output;
    char buffer[16384];
    const HANDLE reader = handles_->reader.get();
    for (;;) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(read_);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(read_) >> 32);
        DWORD got = 0;
        if (!::ReadFile(reader, buffer, sizeof buffer, &got, &at) || got == 0) break;
        output.append(buffer, got);
        read_ += got;
    }
    FILE_END_OF_FILE_INFO empty{};
    if (read_ >= kEmptyAt &&
        ::SetFileInformationByHandle(reader, FileEndOfFileInfo, &empty, sizeof(empty)))
        read_ = 0;
    return output;
}

}  // namespace ferrodot
