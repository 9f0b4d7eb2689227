#pragma once
// A text that many items hold alike (the keys of the view their rows were read under, the last
// writer's user id), kept once and shared: a copy of a shared text costs a counted pointer instead
// of a string of its own. Reads as a const std::string&; assigning a text makes a new one (shared
// texts never change), so items that held the old one keep it.
//
// One pointer wide (an item holds several): the count lives beside the text it counts. Copies may
// be made and dropped on any thread, as with a std::shared_ptr.

#include "HeldText.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

class TSharedText : public THeldText<TSharedText>
{
public:
    TSharedText() = default;
    TSharedText(const TSharedText& other) noexcept : FBlock(other.FBlock) { Hold(); }
    TSharedText(TSharedText&& other) noexcept : FBlock(std::exchange(other.FBlock, nullptr)) {}
    ~TSharedText() { Drop(FBlock); }

    TSharedText& operator=(const TSharedText& other) noexcept
    {
        TBlock* old = FBlock;
        FBlock = other.FBlock;
        Hold();
        Drop(old); // after the hold: the other may be this very text
        return *this;
    }
    TSharedText& operator=(TSharedText&& other) noexcept
    {
        if (this != &other)
            Drop(std::exchange(FBlock, std::exchange(other.FBlock, nullptr)));
        return *this;
    }
    TSharedText& operator=(std::string text)
    {
        TBlock* made = text.empty() ? nullptr : new TBlock{{1}, std::move(text)};
        Drop(std::exchange(FBlock, made));
        return *this;
    }
    TSharedText& operator=(const char* text) { return *this = std::string(text); }

    void clear() { Drop(std::exchange(FBlock, nullptr)); }

private:
    friend class THeldText<TSharedText>;
    struct TBlock {
        std::atomic<uint32_t> Holders;
        const std::string Text;
    };
    const std::string* Held() const { return FBlock ? &FBlock->Text : nullptr; }
    void Hold() noexcept
    {
        if (FBlock)
            FBlock->Holders.fetch_add(1, std::memory_order_relaxed);
    }
    static void Drop(TBlock* block) noexcept
    {
        if (block && block->Holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete block;
    }

    TBlock* FBlock = nullptr;
};
