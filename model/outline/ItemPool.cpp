#include "outline/ItemPool.h"

#include "LargeBlocks.h"
#include "mtxPoison.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace
{

// A block: its count of items not yet freed, then the items, each after the address of its block.
// While a thread cuts from the block the count carries kCutting on top, so that it cannot reach
// 0 before the thread moves on to another block.
struct TBlock {
    std::atomic<uint64_t> Outstanding;
    std::size_t Bytes;
};

// Small blocks stay within what the system allocator keeps in its heap; a thread that has filled
// so many of them is loading a large view and goes on in large blocks (LargeBlocks.h).
constexpr std::size_t kSmallBlockBytes = 64 * 1024 - 64;
constexpr int kSmallBlocksBeforeLarge = 16;
constexpr std::size_t kHeader = 16; // the block's count and size
constexpr std::size_t kOwner = sizeof(TBlock*);
constexpr uint64_t kCutting = uint64_t(1) << 40;
static_assert(sizeof(TBlock) <= kHeader);

void Release(TBlock* block, uint64_t count)
{
    if (block->Outstanding.fetch_sub(count, std::memory_order_acq_rel) == count) {
        const std::size_t bytes = block->Bytes;
        block->~TBlock();
        MTX_UNPOISON(block, bytes);
        if (bytes == kSmallBlockBytes)
            std::free(block);
        else
            LargeBlocks::Free(block, bytes);
    }
}

std::size_t SlotBytes(std::size_t size)
{
    return kOwner + ((size + 7) & ~std::size_t(7));
}

// The block this thread cuts from, and how far; the block is let go when the thread ends.
struct TCutter {
    TBlock* Block = nullptr;
    std::size_t Bytes = 0, Used = 0;
    uint64_t Cut = 0;
    int SmallMade = 0;

    ~TCutter() { LetGo(); }
    void LetGo()
    {
        if (Block)
            Release(Block, kCutting - Cut);
        Block = nullptr;
    }
};

thread_local TCutter tCutter;

} // namespace

void* ItemPool::Allocate(std::size_t size)
{
    const std::size_t slot = SlotBytes(size);
    TCutter& cutter = tCutter;
    if (cutter.Used + slot > cutter.Bytes) {
        std::size_t bytes = kSmallBlockBytes;
        void* memory;
        if (cutter.SmallMade < kSmallBlocksBeforeLarge) {
            memory = std::malloc(bytes);
            if (!memory)
                throw std::bad_alloc();
            ++cutter.SmallMade;
        } else {
            bytes = LargeBlocks::kBlockBytes;
            memory = LargeBlocks::Allocate(bytes);
        }
        cutter.LetGo();
        cutter.Block = new (memory) TBlock{{kCutting}, bytes};
        cutter.Bytes = bytes;
        cutter.Used = kHeader;
        cutter.Cut = 0;
    }
    auto* bytes = reinterpret_cast<unsigned char*>(cutter.Block) + cutter.Used;
    cutter.Used += slot;
    ++cutter.Cut;
    MTX_UNPOISON(bytes, slot);
    *reinterpret_cast<TBlock**>(bytes) = cutter.Block;
    return bytes + kOwner;
}

void ItemPool::Expect(std::size_t bytes) noexcept
{
    TCutter& cutter = tCutter;
    if (bytes >= LargeBlocks::kBlockBytes / 4 * 3 && cutter.SmallMade < kSmallBlocksBeforeLarge) {
        cutter.SmallMade = kSmallBlocksBeforeLarge;
        // The small block cut from now is left for the large one at the next item.
        cutter.LetGo();
        cutter.Bytes = cutter.Used = 0;
        cutter.Cut = 0;
    }
}

void ItemPool::Free(void* memory, std::size_t size) noexcept
{
    if (!memory)
        return;
    auto* bytes = static_cast<unsigned char*>(memory) - kOwner;
    TBlock* block = *reinterpret_cast<TBlock**>(bytes);
    // A freed item's room is never handed out again: a read through a pointer kept past the free
    // fails under AddressSanitizer as it would with the system allocator (the block's own memory
    // goes unpoisoned back to the system).
    MTX_POISON(memory, SlotBytes(size) - kOwner);
    Release(block, 1);
}
