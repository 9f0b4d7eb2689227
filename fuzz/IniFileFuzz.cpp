// Feeds arbitrary bytes as a settings file: every read must end, and writing a key then reading
// it back must give the written value whatever the rest of the file holds.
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
    return 0;
}
