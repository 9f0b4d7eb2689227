/*
 * Parses section text into a list of owned sections, answers lookups, merges in sections from
 * other text and writes the list back in the same format. Find ignores ASCII case and returns the
 * first match, so a second section with the same name survives loading and saving but cannot be
 * reached by name. The UtlIniList functions work on plain "key=value" line lists and use the same
 * key rule.
 */
#include "UtlIniList.h"

#include "AsciiText.h"

namespace
{

// The key of a "key=value" line; false for a line without "=".
bool KeyOf(const std::string& line, std::string& key)
{
    // The key ends at the first "=", so "a=b=c" has key "a" and value "b=c".
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    key = line.substr(0, eq);
    return true;
}

bool HasKey(const TStringLines& lines, const std::string& key)
{
    std::string lineKey;
    for (const auto& line : lines)
        if (KeyOf(line, lineKey) && AsciiSameText(lineKey, key))
            return true;
    return false;
}

} // namespace

TIniList::TIniList(const TStringLines& lines)
{
    LoadFromStrings(lines);
}

void TIniList::Clear()
{
    FSections.clear();
}

void TIniList::LoadFromStrings(const TStringLines& lines)
{
    TSection* current = nullptr;
    for (const auto& raw : lines) {
        const std::string line = AsciiTrim(raw);
        // Lines are trimmed, and blank lines and lines before the first header are dropped.
        if (!line.empty() && line.front() == '{') {
            // The header without its first and last character, whatever they are.
            const std::string name = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
            FSections.push_back(std::make_unique<TSection>(TSection{AsciiTrim(name), {}}));
            current = FSections.back().get();
        } else if (current && !line.empty()) {
            current->Lines.push_back(line);
        }
    }
}

void TIniList::SaveToStrings(TStringLines& lines) const
{
    lines.clear();
    for (const auto& section : FSections) {
        lines.push_back(kHeaderOpen + section->Name + kHeaderClose);
        lines.insert(lines.end(), section->Lines.begin(), section->Lines.end());
        // LoadFromStrings skips this blank line, so saved text loads back to the same sections.
        lines.emplace_back();
    }
}

TIniList::TSection* TIniList::Find(const std::string& name) const
{
    for (const auto& section : FSections)
        if (AsciiSameText(section->Name, name))
            return section.get();
    return nullptr;
}

void TIniList::AddSection(const std::string& name)
{
    if (!Find(name))
        FSections.push_back(std::make_unique<TSection>(TSection{name, {}}));
}

void TIniList::GetSection(const std::string& name, TStringLines& lines) const
{
    if (const TSection* section = Find(name))
        lines = section->Lines;
}

std::string TIniList::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const
{
    const TSection* found = Find(section);
    if (!found)
        return defaultValue;
    std::string lineKey;
    for (const auto& line : found->Lines)
        if (KeyOf(line, lineKey) && AsciiSameText(lineKey, key))
            return line.substr(lineKey.size() + 1);
    return {};
}

void TIniList::AddMissingValues(const std::string& section, const TStringLines& lines)
{
    TSection* found = Find(section);
    if (!found)
        return;
    std::string key;
    for (const auto& line : lines)
        if (!KeyOf(line, key) || !HasKey(found->Lines, key))
            found->Lines.push_back(line);
}

void TIniList::MergeMissingSections(const TStringLines& lines)
{
    const TIniList other(lines);
    for (const auto& section : other.FSections) {
        // A section that is already present keeps its own lines and gains nothing. When `lines`
        // repeats a section name, only its first occurrence is added.
        if (Find(section->Name))
            continue;
        AddSection(section->Name);
        AddMissingValues(section->Name, section->Lines);
    }
}

void UtlIniList::MergeMissingSections(const TStringLines& source, TStringLines& target)
{
    // `target` is parsed and rewritten, so its text before the first header and its blank lines
    // are lost.
    TIniList list(target);
    list.MergeMissingSections(source);
    list.SaveToStrings(target);
}

std::string UtlIniList::ValueOf(const TStringLines& lines, const std::string& name)
{
    std::string key;
    for (const auto& line : lines)
        if (KeyOf(line, key) && AsciiSameText(key, name))
            return line.substr(key.size() + 1);
    return std::string();
}

void UtlIniList::SetValue(TStringLines& lines, const std::string& name, const std::string& value)
{
    std::string key;
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        if (!KeyOf(*line, key) || !AsciiSameText(key, name))
            continue;
        // The function returns at once after erase, so the now invalid iterator is never advanced.
        if (value.empty())
            lines.erase(line);
        else
            *line = key + "=" + value;
        return;
    }
    if (!value.empty())
        lines.push_back(name + "=" + value);
}
