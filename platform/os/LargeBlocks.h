#pragma once
// Memory for the program's bulk stores (the tables' record arenas, the items of the views) in
// blocks the system backs with large pages where it offers them. A page of memory touched for the
// first time costs the kernel a fault; a large page takes one fault for 2 MiB, where small pages
// take 512, and a project of 100,000 items fills some hundred megabytes at its open.
//
// Only for memory that is filled soon after it is taken: a large page is the system's whole
// 2 MiB as soon as one byte of it is touched.

#include <cstddef>

namespace LargeBlocks
{

inline constexpr std::size_t kBlockBytes = std::size_t(2) << 20;

// Zero-filled room of `bytes` rounded up to kBlockBytes, aligned to kBlockBytes.
// Throws std::bad_alloc when the system has no memory.
void* Allocate(std::size_t bytes);
// Gives back room that Allocate gave for the same `bytes`.
void Free(void* block, std::size_t bytes) noexcept;

// Asks the system to back the aligned kBlockBytes runs within [data, data + bytes) with large
// pages as they are touched: for a large buffer just taken from the ordinary allocator (a string's
// reserved room, say) and filled at once. Nothing is moved or changed; the pages already touched
// stay small. Advice only: where the system keeps large pages off, nothing changes.
void Advise(void* data, std::size_t bytes) noexcept;

} // namespace LargeBlocks
