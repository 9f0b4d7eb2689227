#pragma once
// The memory of the items of all views (TSubdoc's operator new and delete): items are cut one
// after another from blocks of about 64 KiB (of 2 MiB in large pages once a thread has filled a
// megabyte of them: a large view's load), each item behind the address of its block, and a
// block goes back to the system once every item cut from it was freed and no thread cuts from it
// any more. A large view's load makes its items without a call into the system allocator per
// item, its items stand side by side, and closing a project frees them a block at a time.
//
// A freed item's room is not used again until its whole block goes: items of one load are
// freed together, and a block kept by a few long-lived items holds at most its own size.
// Thread-safe: each thread cuts from a block of its own; an item may be freed on any thread.

#include <cstddef>

namespace ItemPool
{

// Room for an object of the given size, aligned for any object up to 8-byte alignment.
// REQUIRES: size <= kLargest; throws std::bad_alloc when the system has no memory.
void* Allocate(std::size_t size);
// Gives back room that Allocate gave for the same size.
void Free(void* memory, std::size_t size) noexcept;

inline constexpr std::size_t kLargest = 4096;

// This thread is about to make about `bytes` of items (a view's load): enough to fill most of a
// large block goes into large blocks from the first item instead of after a megabyte of small ones.
void Expect(std::size_t bytes) noexcept;

} // namespace ItemPool
