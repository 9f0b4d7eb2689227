// Feeds arbitrary bytes as a settings file: every read must end, writing a key then reading it
// back must give the written value whatever the rest of the file holds, and several writes into
// one text in memory must give what writing them one at a time gives.
#include "IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string value;
    IniText::Read(text, "Font0", "FontName", value);
    IniText::ReadSection(text, "Application");
    for (const std::string& section : IniText::Sections(text))
        IniText::ReadSection(text, section);

    const std::string written = IniText::Write(text, "Font0", "FontName", "Courier New");
    if (!IniText::Read(written, "Font0", "FontName", value) || value != "Courier New")
        std::abort();
    const std::string again = IniText::Write(written, "Font0", "FontName", "Courier New");
    if (again != written)
        std::abort();

    const char* const writes[][3] = {{"Font0", "FontName", "Arial"},
                                     {"Application", "RestoreLastProject", "YES"},
                                     {"font0", "FONTSIZE", "10"},
                                     {"New", "Key", "v"},
                                     {"Application", "AddToolsMenu", "NO"}};
    TIniText batch(text);
    std::string oneByOne = text;
    for (const auto& w : writes) {
        batch.Write(w[0], w[1], w[2]);
        oneByOne = IniText::Write(oneByOne, w[0], w[1], w[2]);
    }
    if (batch.Text() != oneByOne)
        std::abort();
    return 0;
}
