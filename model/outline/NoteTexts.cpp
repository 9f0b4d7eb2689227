#include "outline/NoteTexts.h"

#include "mtxMemTableStore.h"

void TNoteTexts::Sync(const TmtxCommon& store)
{
    // Stamps are unique in the process: another store, or this one changed, gives another.
    if (store.ChangeStamp() == FStamp)
        return;
    FTexts.clear();
    FStamp = store.ChangeStamp();
}

TNoteTexts::TText TNoteTexts::Find(const TmtxCommon& store, std::string_view key)
{
    Sync(store);
    if (FTexts.empty())
        return nullptr; // the first search of the notes: nothing to look up
    const auto found = FTexts.find(key);
    return found == FTexts.end() ? nullptr : found->second;
}

uint64_t TNoteTexts::Stamp(const TmtxCommon& store)
{
    Sync(store);
    return FStamp;
}

void TNoteTexts::Keep(const TmtxCommon& store, uint64_t stamp, std::string_view key, TText text)
{
    Sync(store);
    if (stamp != FStamp || !text)
        return;
    // One look-up: a text is mostly kept for a key not kept yet.
    if (auto [kept, added] = FTexts.emplace(std::string(key), text); !added)
        kept->second = std::move(text);
}

void TNoteTexts::NoteWritten(const TmtxCommon& store, uint64_t stampBefore, std::string_view key)
{
    if (FStamp == stampBefore)
        FStamp = store.ChangeStamp();
    Forget(key);
}

void TNoteTexts::RowsWritten(const TmtxCommon& store, uint64_t stampBefore)
{
    if (FStamp == stampBefore)
        FStamp = store.ChangeStamp();
}

void TNoteTexts::Forget(std::string_view key)
{
    if (const auto found = FTexts.find(key); found != FTexts.end())
        FTexts.erase(found);
}

void TNoteTexts::Clear()
{
    FTexts.clear();
}
