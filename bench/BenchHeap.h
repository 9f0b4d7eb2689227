#pragma once
// Heap counting for the memory figures of a benchmark: every allocation of the process goes
// through these replacements of the C library's allocator, which keep the bytes in use now and
// their peak (GHeapNow, GHeapPeak). Include in one source file of a benchmark program only; a
// sanitizer build, which brings its own allocator, counts nothing.

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define TALLOWIN_COUNT_HEAP 0
#else
#define TALLOWIN_COUNT_HEAP 1
#endif

namespace
{
std::atomic<int64_t> GHeapNow{0};
std::atomic<int64_t> GHeapPeak{0};

inline void Counted(void* block)
{
    if (!block)
        return;
    const int64_t now = GHeapNow += int64_t(malloc_usable_size(block));
    int64_t peak = GHeapPeak.load(std::memory_order_relaxed);
    while (now > peak && !GHeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
inline void Uncounted(void* block)
{
    if (block)
        GHeapNow -= int64_t(malloc_usable_size(block));
}
} // namespace

#if TALLOWIN_COUNT_HEAP
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size)
{
    void* block = __libc_malloc(size);
    Counted(block);
    return block;
}
void* calloc(size_t count, size_t size)
{
    void* block = __libc_calloc(count, size);
    Counted(block);
    return block;
}
void* realloc(void* block, size_t size)
{
    Uncounted(block);
    void* moved = __libc_realloc(block, size);
    Counted(moved ? moved : (size == 0 ? nullptr : block));
    return moved;
}
void free(void* block)
{
    Uncounted(block);
    __libc_free(block);
}
void* memalign(size_t alignment, size_t size)
{
    void* block = __libc_memalign(alignment, size);
    Counted(block);
    return block;
}
void* aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size)
{
    *out = memalign(alignment, size);
    return *out || size == 0 ? 0 : ENOMEM;
}
}
#endif
