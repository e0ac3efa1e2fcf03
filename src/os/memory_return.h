#pragma once

#include <cstddef>

namespace ferrodot {

// Blocks of this size and more are mapped on their own, and freeing them unmaps them; below
// it, what an answer leaves free is worth a walk of the heap only once this much has come free.
inline constexpr std::size_t kLargeFreeBytes = std::size_t{1} << 20;

// Sets up the heap so that freed memory can go back to the system: two malloc arenas a core
// for all threads (each arena keeps its own free memory; glibc allows eight a core), and
// blocks of kLargeFreeBytes and more mapped on their own. Call once, before threads start.
void SetUpMemoryReturn();

// Hands the free pages of every arena back to the system. It walks the heap, so it is meant for
// after large frees, not for every small one.
void ReturnFreedMemory();

}  // namespace ferrodot
