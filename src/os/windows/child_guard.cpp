#include "os/child_guard.h"

#include <windows.h>

#include <atomic>

namespace ferrodot {
namespace {

std::atomic<HANDLE> guardJob{nullptr};

}  // namespace

// No guard process: a job whose members the system kills when its last handle closes, which
// happens however the program ends. The handle is never inherited, so only we hold it.
bool StartChildGuard() {
    if (guardJob.load() != nullptr) return true;
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                   sizeof(limits))) {
        ::CloseHandle(job);
        return false;
    }
    guardJob.store(job);
    return true;
}

NativeHandle ChildGuardGroup() {
    return reinterpret_cast<NativeHandle>(guardJob.load());
}

}  // namespace ferrodot
