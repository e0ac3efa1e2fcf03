#pragma once

#include "os/native_handle.h"

namespace ferrodot {

// Children that must not outlive the program, however it ends (a SIGKILL included): downloads
// and joins. The guard is a small process forked at start-up that leads a process group of its
// own; such children join that group when they start. It waits on a pipe whose other end only
// the program holds, so the kernel closing that end at the program's end, of whatever kind,
// wakes it, and it kills its group, itself included.
//
// A death signal set in each child would follow the thread that started it, not the program;
// the group needs no list of children, so a child that starts the moment the program dies is
// not missed, and its id stays reserved while the guard lives.
//
// On Windows a job object does the guard's work: the system kills its members when its last
// handle closes, which only the program holds.

// Starts the guard. Call once, early, while the program has a single thread; false when it
// could not start (children then run unguarded).
bool StartChildGuard();

// What guarded children join (a process group's ID, a job's handle); 0 when no guard was
// started.
NativeHandle ChildGuardGroup();

}  // namespace ferrodot
