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
    friend class TSharedTextCopier;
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

// Copies of one shared text given to many holders, as a load gives each item of a view the same
// keys: the holds are taken from the text's count a batch at a time, where a copy would take one
// atomic step each (and each such step waits for the writes before it). The holds not handed out
// go back when the copier takes another text or ends; until then the text is only kept longer.
// One thread uses a copier; the copies it makes are ordinary shared texts.
class TSharedTextCopier
{
public:
    TSharedTextCopier() = default;
    ~TSharedTextCopier() { GiveBack(); }
    TSharedTextCopier(const TSharedTextCopier&) = delete;
    TSharedTextCopier& operator=(const TSharedTextCopier&) = delete;

    // The text copies are made of from now on.
    const TSharedText& Text() const { return FText; }
    void SetText(TSharedText text)
    {
        GiveBack();
        FText = std::move(text);
    }
    // target := the text, as target = Text() would make it.
    void CopyTo(TSharedText& target)
    {
        TSharedText::TBlock* block = FText.FBlock;
        if (block && FUnused == 0) {
            block->Holders.fetch_add(kBatch, std::memory_order_relaxed);
            FUnused = kBatch;
        }
        if (block)
            --FUnused;
        TSharedText::Drop(std::exchange(target.FBlock, block));
    }

private:
    static constexpr uint32_t kBatch = 1024;

    void GiveBack()
    {
        // The copier's own hold keeps the count above the holds given back.
        if (FUnused != 0)
            FText.FBlock->Holders.fetch_sub(FUnused, std::memory_order_relaxed);
        FUnused = 0;
    }

    TSharedText FText;
    uint32_t FUnused = 0; // holds taken from the count and not yet handed out
};
