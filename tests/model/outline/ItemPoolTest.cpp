// The items' pool: rooms that never overlap, kept intact while held, and blocks that go back to
// the system whichever thread frees their last room (the sanitized test build reports a block
// freed twice or never).

#include "outline/ItemPool.h"

#include "LargeBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

struct TRoom {
    unsigned char* Bytes;
    std::size_t Size;
};

TRoom Take(std::size_t size, unsigned char fill)
{
    auto* bytes = static_cast<unsigned char*>(ItemPool::Allocate(size));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % 8, 0u);
    std::memset(bytes, fill, size);
    return {bytes, size};
}

TEST(ItemPoolTest, RoomsStayApartAndGoBackFromAnyThread)
{
    // Rooms of several sizes, made on a thread that ends before they are freed (past its first
    // megabyte, so from small and from large blocks), and on this one.
    std::vector<TRoom> rooms;
    std::thread maker([&rooms] {
        for (int i = 0; i < 9000; ++i)
            rooms.push_back(Take(i % 3 == 0 ? 432 : 40 + i % 200, static_cast<unsigned char>(i)));
    });
    maker.join();
    // A thread told that a large view's items are coming cuts them from large blocks at once:
    // its first room lies at the start of a block aligned as large blocks are.
    std::thread expecting([&rooms] {
        ItemPool::Expect(std::size_t(64) << 20);
        const std::size_t first = rooms.size();
        for (int i = 0; i < 3000; ++i)
            rooms.push_back(Take(432, static_cast<unsigned char>(rooms.size())));
        EXPECT_LT(reinterpret_cast<std::uintptr_t>(rooms[first].Bytes) % LargeBlocks::kBlockBytes, 64u);
    });
    expecting.join();
    for (int i = 0; i < 500; ++i)
        rooms.push_back(Take(432, static_cast<unsigned char>(rooms.size())));

    std::vector<TRoom> sorted = rooms;
    std::sort(sorted.begin(), sorted.end(), [](const TRoom& a, const TRoom& b) { return a.Bytes < b.Bytes; });
    for (size_t i = 1; i < sorted.size(); ++i)
        ASSERT_GE(sorted[i].Bytes, sorted[i - 1].Bytes + sorted[i - 1].Size) << "rooms overlap";
    for (size_t i = 0; i < rooms.size(); ++i)
        for (size_t b = 0; b < rooms[i].Size; ++b)
            ASSERT_EQ(rooms[i].Bytes[b], static_cast<unsigned char>(i)) << "room " << i << " was overwritten";

    // Every other room freed here, the rest on another thread, while this one makes more.
    std::vector<TRoom> later;
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (i % 2 == 0)
            later.push_back(rooms[i]);
        else
            ItemPool::Free(rooms[i].Bytes, rooms[i].Size);
    }
    std::thread freer([&later] {
        for (const TRoom& room : later)
            ItemPool::Free(room.Bytes, room.Size);
    });
    std::vector<TRoom> more;
    for (int i = 0; i < 1000; ++i)
        more.push_back(Take(432, 7));
    freer.join();
    for (const TRoom& room : more)
        ItemPool::Free(room.Bytes, room.Size);
}

} // namespace
