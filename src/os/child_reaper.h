#pragma once

#include <stop_token>

#include "os/native_handle.h"

namespace ferrodot {

// Children whose handle went while they still ran (a player left to the user, a killed download
// on its way out). Each stays ours, its PID reserved, until it is reaped here.

// Takes over child `pid` and its `handle` (a pidfd or a process handle; kNoHandle when there
// is none), closed once reaped.
void HandOverDroppedChild(int pid, NativeHandle handle);
// Reaps the handed-over children that have ended by now; never waits.
void ReapEndedDroppedChildren();
// Until `stop`: reaps every handed-over child as soon as it ends. Wakes only when a child ends
// or is handed over, and four times a second while a child without a pidfd is left.
void ReapDroppedChildren(std::stop_token stop);

}  // namespace ferrodot
