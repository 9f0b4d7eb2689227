#pragma once
// Named sections of text lines, the form in which projects keep view parameters and mappings.
// Section text format, one block per section in list order:
//   "{ " + name + " }"   header line
//   the section's lines, one per line
//   ""                   one empty line
// Section names are looked up ignoring ASCII letter case; the first section of a name wins.

#include <memory>
#include <string>
#include <vector>

using TStringLines = std::vector<std::string>;

class TIniList
{
public:
    static constexpr const char* kHeaderOpen = "{ ";
    static constexpr const char* kHeaderClose = " }";

    struct TSection {
        std::string Name;
        TStringLines Lines;
    };

    TIniList() = default;
    explicit TIniList(const TStringLines& lines);

    void Clear();
    // Parses section text into sections appended to the list (the list is not cleared first).
    void LoadFromStrings(const TStringLines& lines);
    // Replaces `lines` with every section in the format above.
    void SaveToStrings(TStringLines& lines) const;
    // Adds an empty section unless one of that name exists.
    void AddSection(const std::string& name);
    // Replaces `lines` with the section's lines; leaves them unchanged when there is no such section.
    void GetSection(const std::string& name, TStringLines& lines) const;
    // The value of the section's first line whose key (text before the first "=") matches ignoring
    // ASCII case; "" when the section has no such line; `defaultValue` only when the section is missing.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Appends to an existing section each line whose key it lacks; lines without "=" always.
    void AddMissingValues(const std::string& section, const TStringLines& lines);
    // Adds, in their order, the sections of another section text that this list lacks.
    void MergeMissingSections(const TStringLines& lines);

    size_t Count() const { return FSections.size(); }
    const TSection& Section(size_t index) const { return *FSections.at(index); }

private:
    TSection* Find(const std::string& name) const;

    std::vector<std::unique_ptr<TSection>> FSections;
};

namespace UtlIniList
{
// Merges into `target` the sections of `source` that it lacks; `target` is rewritten in the
// section text format.
void MergeMissingSections(const TStringLines& source, TStringLines& target);
// The value of the first "name=value" line whose name equals `name` ignoring ASCII case; "" when
// there is none. Lines without "=" have no name.
std::string ValueOf(const TStringLines& lines, const std::string& name);
// The first line of that name becomes "name=value" (the line's own spelling of the name kept);
// without one the line is appended. An empty value removes the line instead.
void SetValue(TStringLines& lines, const std::string& name, const std::string& value);
} // namespace UtlIniList
