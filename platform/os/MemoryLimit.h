#pragma once
// How much memory this process can fill: what bounds the size of a project that can be loaded.

#include <cstdint>

// The machine's physical memory, or the process's address-space or data-size limit when that is
// lower; -1 when it cannot be told.
int64_t MemoryLimit();
