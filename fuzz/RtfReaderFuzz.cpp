// Feeds outside bytes to the RTF reader: into a document and into the plain-text
// extraction. Beyond not crashing, it checks that both agree on the text and that what
// the reader made writes back stably (write, read, write gives the same bytes).
#include "FuzzSupport.h"
#include "RtfReader.h"
#include "WPRichText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::EnsureApplication();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TWPRichText document;
    document.LoadFromRtf(bytes);
    if (RtfReader::LooksLikeRtf(bytes) && RtfReader::PlainText(bytes) != document.PlainText())
        std::abort();
    const std::string saved = document.SaveToRtf();
    TWPRichText again;
    again.LoadFromRtf(saved);
    if (again.SaveToRtf() != saved)
        std::abort();
    return 0;
}
