// Feeds outside bytes to the search for cell texts in RTF (RtfCellRuns): beyond not crashing, every
// cell whose text a writer would replace in the bytes (a plain run holding the very text of its
// table paragraph, the cells answering the document's one for one) reads back, replaced, as the
// document with that paragraph's text replaced.
#include "FuzzSupport.h"
#include "RtfCellRuns.h"
#include "WPRichText.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::EnsureApplication();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<RtfCellRuns::TCellRun> runs;
    const bool found = RtfCellRuns::Find(bytes, runs);
    if (!RtfCellRuns::MayHoldTables(bytes) && !runs.empty())
        std::abort();
    size_t end = 0;
    for (const RtfCellRuns::TCellRun& run : runs) {
        if (run.Begin < end || run.End < run.Begin || run.End > bytes.size())
            std::abort();
        end = run.End;
    }
    if (!found || runs.empty())
        return 0;
    TWPRichText document;
    document.LoadFromRtf(bytes);
    const std::vector<TWPRichText::TTableCell> cells = document.TableCells();
    if (cells.size() != runs.size())
        return 0;
    for (size_t i = 0; i < runs.size(); ++i)
        if (runs[i].Column != cells[i].Column)
            return 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i].Plain ||
            bytes.compare(runs[i].Begin, runs[i].End - runs[i].Begin, cells[i].Text.toStdString()) != 0)
            continue;
        for (const char* text : {"7", "", "-1.5 x"}) {
            TWPRichText expected;
            expected.LoadFromRtf(bytes);
            expected.ReplaceParagraphText(cells[i].Paragraph, QString::fromLatin1(text));
            std::string encoded;
            RtfCellRuns::EncodeText(text, encoded);
            TWPRichText read;
            read.LoadFromRtf(RtfCellRuns::Replace(bytes, {{&runs[i], encoded}}));
            if (read.SaveToRtf() != expected.SaveToRtf())
                std::abort();
        }
    }
    return 0;
}
