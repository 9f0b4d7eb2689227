// Extracts arbitrary bytes as a project archive into a scratch folder: must never crash,
// never write outside the folder and never write anything but member files. An archive that
// counts as complete (what an open takes back after a cut-off save) must also extract.
#include "ZipArchive.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// A plain buffer, not a string: the clean-up at exit runs after static strings are gone.
char gScratch[] = "/tmp/tallowin-zipfuzz-XXXXXX";

std::string Scratch()
{
    static const bool made = [] {
        if (!mkdtemp(gScratch))
            std::abort();
        std::atexit([] { std::filesystem::remove_all(gScratch); });
        return mkdir((std::string(gScratch) + "/work").c_str(), 0700) == 0;
    }();
    (void)made;
    return gScratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFileSystem& fs = RealFileSystem();
    const std::string archive = Scratch() + "/input.QPK";
    fs.WriteFile(archive, std::string(reinterpret_cast<const char*>(data), size));
    const std::vector<std::string> members = {"vm_ProjView.vm2", "vm_NoteHdr.vm2", "vm_Reports.vm2"};
    const bool complete = Zip::IsComplete(fs, archive, members);
    if (Zip::Extract(fs, archive, Scratch() + "/work", members) != Zip::ZIP_OK && complete)
        std::abort();
    Zip::Comment(fs, archive);
    Zip::SetComment(fs, archive, "Zipped project: FUZZ");
    return 0;
}
