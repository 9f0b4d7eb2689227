#include "LargeBlocks.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace
{

std::size_t Rounded(std::size_t bytes)
{
    return (bytes + LargeBlocks::kBlockBytes - 1) & ~(LargeBlocks::kBlockBytes - 1);
}

} // namespace

void* LargeBlocks::Allocate(std::size_t bytes)
{
    const std::size_t size = Rounded(bytes == 0 ? 1 : bytes);
    // Mapped with room to spare, then cut to an aligned run: a large page needs an aligned one.
    const std::size_t mapped = size + kBlockBytes;
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t aligned = (start + kBlockBytes - 1) & ~std::uintptr_t(kBlockBytes - 1);
    if (aligned > start)
        munmap(memory, aligned - start);
    const std::uintptr_t end = start + mapped;
    if (end > aligned + size)
        munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    // Advice only: where the system keeps large pages off, the room works with small ones.
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void LargeBlocks::Free(void* block, std::size_t bytes) noexcept
{
    if (block)
        munmap(block, Rounded(bytes == 0 ? 1 : bytes));
}

void LargeBlocks::Advise(void* data, std::size_t bytes) noexcept
{
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kBlockBytes - 1) & ~std::uintptr_t(kBlockBytes - 1);
    const std::uintptr_t last = (start + bytes) & ~std::uintptr_t(kBlockBytes - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
