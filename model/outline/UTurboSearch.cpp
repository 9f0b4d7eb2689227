#include "outline/UTurboSearch.h"

#include "AsciiText.h"
#include "UtlStr.h"
#include "outline/Subdoc.h"
#include "outline/ItemText.h"

#include <algorithm>
#include <string_view>

namespace
{

// The number of characters of a UTF-8 text: the bytes that do not continue a character.
int CharacterCount(const std::string& text)
{
    int count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

bool Contains(std::string_view text, const std::string& word)
{
    return text.find(word) != std::string_view::npos;
}

} // namespace

TTurboSearch::TTurboSearch() = default;

TTurboSearch::~TTurboSearch() = default;

void TTurboSearch::AddItem(const std::string& text, const TBaseObj* object)
{
    ClearLevels();
    if (FPlain)
        std::fill(FFacts.begin(), FFacts.end(), uint8_t{0});
    FPlain = false;
    FItems.push_back({text, object ? object->Handle() : 0});
    for (const char c : text)
        FUpper += AsciiUpper(c);
    FUpperEnds.push_back(FUpper.size());
    FFacts.push_back(0);
    FNotes.emplace_back();
}

void TTurboSearch::SetPlainSource(std::vector<TObjHandle> objects, std::string upper,
                                  std::vector<size_t> ends)
{
    ClearItems();
    FItems.reserve(objects.size());
    for (const TObjHandle object : objects)
        FItems.push_back({{}, object});
    FUpper = std::move(upper);
    FUpperEnds = std::move(ends);
    FFacts.assign(FItems.size(), kKnown);
    FNotes.resize(FItems.size());
    FPlain = true;
}

void TTurboSearch::ClearItems()
{
    ClearLevels();
    FItems.clear();
    FUpper.clear();
    FUpperEnds.clear();
    FFacts.clear();
    FPlain = false;
    FNotes.clear();
    FResults.clear();
}

void TTurboSearch::SetIncludeNotes(bool on)
{
    if (on == FIncludeNotes)
        return;
    FIncludeNotes = on;
    ClearLevels();
}

void TTurboSearch::SetKey(const std::string& text)
{
    FKey = text;
    Search();
}

void TTurboSearch::ClearLevels()
{
    if (FAnyLevel)
        for (TLevel& level : FLevels) {
            level.Key.clear();
            level.Positions.clear();
        }
    FAnyLevel = false;
    if (FAnyFacts) {
        std::fill(FFacts.begin(), FFacts.end(), FPlain ? uint8_t{kKnown} : uint8_t{0});
        for (std::string& note : FNotes)
            std::string().swap(note);
    }
    FAnyFacts = false;
}

void TTurboSearch::Reset()
{
    ClearItems();
    FKey.clear();
    FWords.clear();
    FLastSource = 0;
}

void TTurboSearch::GetResults(std::vector<TObjHandle>& list) const
{
    list.clear();
    list.reserve(FResults.size());
    for (const int32_t position : FResults)
        list.push_back(FItems[static_cast<size_t>(position)].Object);
}

uint8_t TTurboSearch::Facts(int32_t position)
{
    uint8_t& facts = FFacts[static_cast<size_t>(position)];
    if (!(facts & kKnown)) {
        facts = kKnown;
        if (const TSubdoc* item = TSubdoc::FromHandle(FItems[static_cast<size_t>(position)].Object)) {
            facts |= kItem;
            if (item->NoSearch)
                facts |= kOmitted;
        }
        FAnyFacts = true;
    }
    return facts;
}

const std::string& TTurboSearch::NoteText(int32_t position)
{
    uint8_t& facts = FFacts[static_cast<size_t>(position)];
    std::string& note = FNotes[static_cast<size_t>(position)];
    if (!(facts & kNoteRead)) {
        facts |= kNoteRead;
        FAnyFacts = true;
        if (TSubdoc* item = TSubdoc::FromHandle(FItems[static_cast<size_t>(position)].Object))
            note = AsciiUpperCase(NotePlainText(*item));
    }
    return note;
}

std::string_view TTurboSearch::Upper(int32_t position) const
{
    const size_t begin = position == 0 ? 0 : FUpperEnds[static_cast<size_t>(position) - 1];
    return std::string_view(FUpper).substr(begin, FUpperEnds[static_cast<size_t>(position)] - begin);
}

void TTurboSearch::ScanSource()
{
    const std::string_view all = FUpper;
    const std::string& first = FWords.front();
    const auto count = static_cast<int32_t>(FItems.size());
    int32_t position = 0;
    size_t from = 0;
    while (position < count) {
        const size_t found = all.find(first, from);
        if (found == std::string_view::npos)
            break;
        // The entry the find landed in: the first whose string ends after the find's start.
        position = static_cast<int32_t>(
            std::upper_bound(FUpperEnds.begin() + position, FUpperEnds.end(), found) - FUpperEnds.begin());
        if (position >= count)
            break;
        const size_t end = FUpperEnds[static_cast<size_t>(position)];
        if (found + first.size() > end) {
            // It runs on into the next entry: look again from the next character.
            from = found + 1;
            continue;
        }
        const std::string_view text = Upper(position);
        bool keep = !(Facts(position) & kOmitted);
        for (size_t w = 1; keep && w < FWords.size(); ++w)
            keep = Contains(text, FWords[w]);
        if (keep)
            FResults.push_back(position);
        from = end;
        ++position;
    }
}

bool TTurboSearch::Keeps(int32_t position)
{
    const std::string_view text = Upper(position);
    bool missing = false;
    for (size_t w = 0; w < FWords.size(); ++w) {
        // An empty word occurs nowhere.
        if (FWords[w].empty())
            return false;
        FMissing[w] = !Contains(text, FWords[w]);
        if (FMissing[w]) {
            if (!FIncludeNotes)
                return false;
            missing = true;
        }
    }
    const uint8_t facts = Facts(position);
    if (facts & kOmitted)
        return false;
    if (!missing)
        return true;
    // The note is read only for the words the string lacks, and only of an item.
    if (!(facts & kItem))
        return false;
    const std::string& note = NoteText(position);
    for (size_t w = 0; w < FWords.size(); ++w)
        if (FMissing[w] && !Contains(note, FWords[w]))
            return false;
    return true;
}

void TTurboSearch::Search()
{
    FResults.clear();
    FWords = UtlStr::CommaTextItems(AsciiUpperCase(FKey));
    FMissing.assign(FWords.size(), 0);
    const int length = CharacterCount(FKey);

    // A level is a fit source only when its key begins the new key: each word of that key is then
    // part of a word of the new key, so whatever the new key keeps, that key kept. (The empty last
    // word of a key ending in a comma grows into a word too, but that key kept nothing.) An empty
    // level is never taken: it may be one that was never filled. The level of the key one
    // character shorter is not used.
    const TLevel* source = nullptr;
    FLastSource = 0;
    if (FAnyLevel)
        for (int k = std::min(length - 2, kMaxLevel); k >= 1; --k) {
            const TLevel& level = FLevels[static_cast<size_t>(k)];
            if (!level.Positions.empty() && FKey.compare(0, level.Key.size(), level.Key) == 0) {
                source = &level;
                FLastSource = k;
                break;
            }
        }
    if (source) {
        for (const int32_t position : source->Positions)
            if (Keeps(position))
                FResults.push_back(position);
    } else if (!FIncludeNotes && !FWords.empty() &&
               std::none_of(FWords.begin(), FWords.end(),
                            [](const std::string& word) { return word.empty(); })) {
        ScanSource();
    } else {
        const auto count = static_cast<int32_t>(FItems.size());
        for (int32_t position = 0; position < count; ++position)
            if (Keeps(position))
                FResults.push_back(position);
    }

    // Keys too long for a level are not cached.
    if (length == 0) {
        FLevels[1].Key.clear();
        FLevels[1].Positions.clear();
    } else if (length < kMaxLevel) {
        TLevel& longer = FLevels[static_cast<size_t>(length) + 1];
        longer.Key.clear();
        longer.Positions.clear();
        TLevel& level = FLevels[static_cast<size_t>(length)];
        level.Key = FKey;
        level.Positions = FResults;
        FAnyLevel = true;
    }
}
