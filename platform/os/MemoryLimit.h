#pragma once
// How much memory this process can fill (what bounds the size of a project that can be loaded),
// and giving back what it has freed.

#include <cstdint>

// The machine's physical memory, or the process's address-space or data-size limit when that is
// lower; -1 when it cannot be told.
int64_t MemoryLimit();

// Gives the memory the process has freed but the system allocator still holds (in the heaps of
// threads that have finished their work, say) back to the system.
void ReturnFreedMemory();
