#pragma once
// Note texts for the benchmarks that fill projects: RTF of a fixed size whose words come from a small
// vocabulary, as compressible as ordinary prose.

#include <cstddef>
#include <random>
#include <string>

inline std::string BenchNoteText(std::mt19937& random, std::size_t bytes = 1024)
{
    static const char* words[] = {"project", "view",  "item",   "note", "cell",    "value",
                                  "the",     "of",    "and",    "a",    "formula", "reference",
                                  "search",  "tool",  "print",  "copy", "table",   "caption",
                                  "outline", "merge", "backup", "open", "save",    "text"};
    std::string text = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    while (text.size() < bytes - 8) {
        text += words[random() % (sizeof words / sizeof *words)];
        text += random() % 9 == 0 ? ".\\par " : " ";
    }
    text.resize(bytes - 1);
    return text + "}";
}
