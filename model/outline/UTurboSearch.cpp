#include "outline/UTurboSearch.h"

#include "AsciiText.h"
#include "LargeBlocks.h"
#include "UtlStr.h"
#include "outline/ItemText.h"
#include "outline/Subdoc.h"

#include <algorithm>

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

uint8_t TTurboSearch::ReadFacts(TObjHandle object)
{
    uint8_t facts = kKnown;
    if (const TSubdoc* item = TSubdoc::FromHandle(object)) {
        facts |= kItem;
        if (item->NoSearch)
            facts |= kOmitted;
    }
    return facts;
}

void TTurboSearch::Reserve(size_t entries, size_t bytes, bool keepText)
{
    FObjects.reserve(FObjects.size() + entries);
    FTextEnds.reserve(FTextEnds.size() + entries);
    FUpperEnds.reserve(FUpperEnds.size() + entries);
    FFacts.reserve(FFacts.size() + entries);
    FNotes.reserve(FNotes.size() + entries);
    // The strings of a large source fill some hundred megabytes at once: room taken now is backed
    // by large pages, a fault per 2 MiB rather than per 4 KiB.
    const auto reserve = [bytes](std::string& text) {
        const size_t before = text.capacity();
        text.reserve(text.size() + bytes);
        if (text.capacity() > before)
            LargeBlocks::Advise(text.data() + text.size(), text.capacity() - text.size());
    };
    if (keepText)
        reserve(FText);
    reserve(FUpper);
}

void TTurboSearch::AddItem(std::string_view text, const TBaseObj* object, bool keepText)
{
    EmptyLevels();
    FObjects.push_back(object ? object->Handle() : 0);
    if (keepText)
        FText.append(text);
    FTextEnds.push_back(FText.size());
    const size_t start = FUpper.size();
    FUpper.resize(start + text.size());
    std::transform(text.begin(), text.end(), FUpper.begin() + static_cast<ptrdiff_t>(start),
                   [](char c) { return AsciiUpper(c); });
    FUpperEnds.push_back(FUpper.size());
    // What the entry's object is, read now from the object at hand (as ReadFacts would).
    uint8_t facts = kKnown;
    if (const auto* item = dynamic_cast<const TSubdoc*>(object)) {
        facts |= kItem;
        if (item->NoSearch)
            facts |= kOmitted;
    }
    FFacts.push_back(facts);
    FNotes.emplace_back();
}

void TTurboSearch::SetPlainSource(std::vector<TObjHandle> objects, std::string upper,
                                  std::vector<size_t> ends)
{
    ClearItems();
    FObjects = std::move(objects);
    FTextEnds.assign(FObjects.size(), 0);
    FUpper = std::move(upper);
    FUpperEnds = std::move(ends);
    FFacts.assign(FObjects.size(), kKnown | kFixed);
    FNotes.resize(FObjects.size());
}

void TTurboSearch::ClearItems()
{
    EmptyLevels();
    FObjects.clear();
    FText.clear();
    FTextEnds.clear();
    FUpper.clear();
    FUpperEnds.clear();
    FFacts.clear();
    FNotes.clear();
    FResults.clear();
}

std::string_view TTurboSearch::ItemText(int index) const
{
    const size_t slot = Slot(index);
    const size_t begin = slot == 0 ? 0 : FTextEnds[slot - 1];
    return std::string_view(FText).substr(begin, FTextEnds[slot] - begin);
}

void TTurboSearch::SetNoteText(int index, TNoteText text)
{
    const size_t slot = Slot(index);
    FNotes[slot] = std::move(text);
    FFacts[slot] = static_cast<uint8_t>((FFacts[slot] & ~kNoteRead) | kNoteGiven);
}

int TTurboSearch::NotesMissing() const
{
    int missing = 0;
    for (const uint8_t facts : FFacts)
        if (!(facts & (kNoteRead | kNoteGiven)) && (!(facts & kKnown) || (facts & kItem)))
            ++missing;
    return missing;
}

void TTurboSearch::SetIncludeNotes(bool on)
{
    if (on == FIncludeNotes)
        return;
    FIncludeNotes = on;
    EmptyLevels();
}

void TTurboSearch::SetKey(const std::string& text)
{
    FKey = text;
    Search();
}

void TTurboSearch::EmptyLevels()
{
    if (FAnyLevel)
        for (TLevel& level : FLevels) {
            level.Key.clear();
            level.Positions.clear();
        }
    FAnyLevel = false;
}

void TTurboSearch::ClearLevels()
{
    EmptyLevels();
    // What was read of the objects is read again when needed; texts given by the caller stay.
    for (size_t i = 0; i < FFacts.size(); ++i) {
        uint8_t& facts = FFacts[i];
        if (facts & kFixed)
            continue;
        if (facts & kNoteRead)
            FNotes[i].reset();
        facts &= kNoteGiven;
    }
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
        list.push_back(FObjects[static_cast<size_t>(position)]);
}

uint8_t TTurboSearch::Facts(int32_t position)
{
    uint8_t& facts = FFacts[static_cast<size_t>(position)];
    if (!(facts & kKnown))
        facts |= ReadFacts(FObjects[static_cast<size_t>(position)]);
    return facts;
}

void TTurboSearch::ReadNote(int32_t position)
{
    const auto slot = static_cast<size_t>(position);
    if (FFacts[slot] & (kNoteRead | kNoteGiven))
        return;
    FFacts[slot] |= kNoteRead;
    if (TSubdoc* item = TSubdoc::FromHandle(FObjects[slot])) {
        FNotes[slot] = CachedNoteSearchText(*item);
        ++FNotesRead;
    }
}

std::string_view TTurboSearch::Upper(int32_t position) const
{
    const auto slot = static_cast<size_t>(position);
    const size_t begin = slot == 0 ? 0 : FUpperEnds[slot - 1];
    return std::string_view(FUpper).substr(begin, FUpperEnds[slot] - begin);
}

void TTurboSearch::ScanSource(int32_t first, int32_t last, std::vector<int32_t>& kept, bool read)
{
    const std::string& word = FWords.front();
    const size_t stop = last == 0 ? 0 : FUpperEnds[static_cast<size_t>(last) - 1];
    const std::string_view all = std::string_view(FUpper).substr(0, stop);
    int32_t position = first;
    size_t from = first == 0 ? 0 : FUpperEnds[static_cast<size_t>(first) - 1];
    while (position < last) {
        const size_t found = all.find(word, from);
        if (found == std::string_view::npos)
            break;
        // The entry the find landed in: the first whose string ends after the find's start.
        position = static_cast<int32_t>(
            std::upper_bound(FUpperEnds.begin() + position, FUpperEnds.begin() + last, found) -
            FUpperEnds.begin());
        if (position >= last)
            break;
        const size_t end = FUpperEnds[static_cast<size_t>(position)];
        if (found + word.size() > end) {
            // It runs on into the next entry: look again from the next character.
            from = found + 1;
            continue;
        }
        const std::string_view text = Upper(position);
        bool keep = !((read ? Facts(position) : FFacts[static_cast<size_t>(position)]) & kOmitted);
        for (size_t w = 1; keep && w < FWords.size(); ++w)
            keep = Contains(text, FWords[w]);
        if (keep)
            kept.push_back(position);
        from = end;
        ++position;
    }
}

bool TTurboSearch::Keeps(int32_t position, std::vector<char>& missing, bool read)
{
    const std::string_view text = Upper(position);
    bool anyMissing = false;
    for (size_t w = 0; w < FWords.size(); ++w) {
        // An empty word occurs nowhere.
        if (FWords[w].empty())
            return false;
        missing[w] = !Contains(text, FWords[w]);
        if (missing[w]) {
            if (!FIncludeNotes)
                return false;
            anyMissing = true;
        }
    }
    const uint8_t facts = read ? Facts(position) : FFacts[static_cast<size_t>(position)];
    if (facts & kOmitted)
        return false;
    if (!anyMissing)
        return true;
    // The note is read only for the words the string lacks, and only of an item.
    if (!(facts & kItem))
        return false;
    if (read)
        ReadNote(position);
    const TNoteText& note = FNotes[static_cast<size_t>(position)];
    const std::string_view noteText = note ? std::string_view(*note) : std::string_view();
    for (size_t w = 0; w < FWords.size(); ++w)
        if (missing[w] && !Contains(noteText, FWords[w]))
            return false;
    return true;
}

void TTurboSearch::Begin(const std::string& key)
{
    // The results stay as they are until the search ends: a window may show them meanwhile.
    FKey = key;
    FParts.clear();
    FWords = UtlStr::CommaTextItems(AsciiUpperCase(FKey));
    const int length = CharacterCount(FKey);

    // A level is a fit source only when its key begins the new key: each word of that key is then
    // part of a word of the new key, so whatever the new key keeps, that key kept. (The empty last
    // word of a key ending in a comma grows into a word too, but that key kept nothing.) An empty
    // level is never taken: it may be one that was never filled. The level of the key one
    // character shorter is not used.
    FSource = nullptr;
    FLastSource = 0;
    if (FAnyLevel)
        for (int k = std::min(length - 2, kMaxLevel); k >= 1; --k) {
            const TLevel& level = FLevels[static_cast<size_t>(k)];
            if (!level.Positions.empty() && FKey.compare(0, level.Key.size(), level.Key) == 0) {
                FSource = &level.Positions;
                FLastSource = k;
                break;
            }
        }
    FScan = !FSource && !FIncludeNotes && !FWords.empty() &&
            std::none_of(FWords.begin(), FWords.end(), [](const std::string& word) { return word.empty(); });
}

size_t TTurboSearch::SourceSize() const
{
    return FSource ? FSource->size() : FObjects.size();
}

int32_t TTurboSearch::SourcePosition(size_t index) const
{
    return FSource ? (*FSource)[index] : static_cast<int32_t>(index);
}

void TTurboSearch::Filter(size_t first, size_t last, std::vector<int32_t>& kept, bool read)
{
    if (FScan) {
        ScanSource(static_cast<int32_t>(first), static_cast<int32_t>(last), kept, read);
        return;
    }
    std::vector<char> missing(FWords.size());
    for (size_t i = first; i < last; ++i) {
        const int32_t position = SourcePosition(i);
        if (Keeps(position, missing, read))
            kept.push_back(position);
    }
}

void TTurboSearch::End()
{
    // Keys too long for a level are not cached.
    const int length = CharacterCount(FKey);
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
    FSource = nullptr;
}

void TTurboSearch::Search()
{
    Begin(FKey);
    FResults.clear();
    // On this thread the facts and notes are read as the entries need them.
    Filter(0, SourceSize(), FResults, true);
    End();
}

void TTurboSearch::BeginSearch(const std::string& key, size_t partEntries)
{
    Begin(key);
    const size_t count = SourceSize();
    // A key without words consults no note.
    const bool notes = FIncludeNotes && !FWords.empty();
    for (size_t i = 0; i < count; ++i) {
        const int32_t position = SourcePosition(i);
        const uint8_t facts = Facts(position);
        if (notes && (facts & kItem) && !(facts & kOmitted))
            ReadNote(position);
    }
    partEntries = std::max<size_t>(partEntries, 1);
    for (size_t first = 0; first < count || first == 0; first += partEntries) {
        TPart part;
        part.First = first;
        part.Last = std::min(count, first + partEntries);
        FParts.push_back(std::move(part));
        if (count == 0)
            break;
    }
}

void TTurboSearch::SearchPart(int part)
{
    TPart& share = FParts[static_cast<size_t>(part)];
    Filter(share.First, share.Last, share.Kept, false);
}

void TTurboSearch::EndSearch()
{
    size_t total = 0;
    for (const TPart& part : FParts)
        total += part.Kept.size();
    std::vector<int32_t> results;
    results.reserve(total);
    for (const TPart& part : FParts)
        results.insert(results.end(), part.Kept.begin(), part.Kept.end());
    FResults.swap(results);
    FParts.clear();
    End();
}
