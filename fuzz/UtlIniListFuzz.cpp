// Feeds arbitrary bytes as section text and as a cell command line. Section text must load,
// and its saved form must load back to the same saved form; a merge must keep every section the
// target had. The line splitter's pieces, joined with the delimiter, must give back the line up
// to its first end marker.
#include "ULineBreaker.h"
#include "UtlIniList.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

TStringLines SplitLines(const std::string& text)
{
    TStringLines lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

void CheckSections(const std::string& text)
{
    const TIniList list(SplitLines(text));
    TStringLines saved;
    list.SaveToStrings(saved);
    TStringLines again;
    TIniList(saved).SaveToStrings(again);
    if (again != saved)
        std::abort();
    for (size_t i = 0; i < list.Count(); ++i)
        list.ReadString(list.Section(i).Name, "A", "default");

    TStringLines target{"{ Keep }", "A=1"};
    UtlIniList::MergeMissingSections(SplitLines(text), target);
    if (TIniList(target).ReadString("keep", "a", "") != "1")
        std::abort();
}

void CheckBreaker(const std::string& text)
{
    if (text.size() < 2)
        return;
    const char delimiter = text[0];
    const char endMarker = text[1];
    const std::string line = text.substr(2);
    if (delimiter == endMarker)
        return;
    TLineBreaker breaker;
    breaker.SetDelimiters(std::string(1, delimiter), std::string(1, endMarker));
    breaker.Break(line);
    const std::string expected = line.substr(0, line.find(endMarker));
    std::string joined;
    for (size_t i = 0; i < breaker.Parts().size(); ++i)
        joined += (i ? std::string(1, delimiter) : std::string()) + breaker.Parts()[i];
    if (joined != expected)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckSections(text);
    CheckBreaker(text);
    return 0;
}
