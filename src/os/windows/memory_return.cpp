#include "os/memory_return.h"

#include <malloc.h>

namespace ferrodot {

// The system's heap takes no such settings; it hands large blocks back on its own.
void SetUpMemoryReturn() {}

void ReturnFreedMemory() {
    _heapmin();
}

}  // namespace ferrodot
