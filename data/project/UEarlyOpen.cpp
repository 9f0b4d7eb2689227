#include "UEarlyOpen.h"

#include "MemoryLimit.h"
#include "QZip.h"
#include "UProjectSchema.h"
#include "ZipArchive.h"

namespace
{
TEarlyOpen* GEarlyOpen = nullptr;
} // namespace

TEarlyOpen* InstallEarlyOpen(TEarlyOpen* early)
{
    TEarlyOpen* previous = GEarlyOpen;
    GEarlyOpen = early;
    return previous;
}

TEarlyOpen* EarlyOpen()
{
    return GEarlyOpen;
}

TEarlyOpen::TEarlyOpen(std::string path, const TNaming& naming, uint64_t loadLimit, TFileSystem& files)
    : FPath(std::move(path)), FLoadLimit(loadLimit), FMembers(QZip::ProjectMemberFiles()), FFiles(files),
      FTableSet(naming.TablePrefix, nullptr), FSet(nullptr, UMem::kUnspecified, files)
{
    DefineProjectTables(FTableSet);
    // No work folder: nothing is written, and a member's name is all a failure names.
    FSet.Configure(naming.ClientPrefix, naming.FilePrefix, &FTableSet, "", naming.Extension);
    FThread = std::thread([this] { Read(); });
}

TEarlyOpen::~TEarlyOpen()
{
    if (FThread.joinable())
        FThread.join();
}

void TEarlyOpen::Read()
{
    try {
        std::unique_ptr<TMemberLoader> loader = FSet.NewMemberLoader();
        Zip::TExtractOptions options;
        options.MaxBytes = FLoadLimit;
        options.Skipped = [this](const std::string& name) { FResult.Skipped.push_back(name); };
        options.Refused = [this](const std::string& why) { FResult.Refused = why; };
        options.WriteFiles = false;
        options.Extracted = &FResult.Extracted;
        options.Pool = loader->Pool();
        options.Consume = [&loader](const std::string& member, uint64_t size,
                                    const Zip::TMemberSource& read) { loader->Load(member, size, read); };
        // The folder is not written to; its member files are deleted by the open that takes this.
        TFileSystem& disk = &FFiles == &RealFileSystem() ? static_cast<TFileSystem&>(FDisk) : FFiles;
        FResult.Code = Zip::Extract(disk, FPath, "", FMembers, options);
        if (FResult.Code == Zip::ZIP_OK)
            FResult.Loaded = std::move(loader);
    } catch (...) {
        FResult.Loaded.reset();
        FResult.Error = std::current_exception();
    }
    // What the read's threads allocated and freed (inflate and read buffers, sort scratch) stays
    // in their heaps, where the user-interface thread never allocates: it goes back to the system
    // before that thread fills the views.
    ReturnFreedMemory();
}

bool TEarlyOpen::Serves(const std::string& path, uint64_t loadLimit,
                        const std::vector<std::string>& members) const
{
    return !FTaken && path == FPath && loadLimit == FLoadLimit && members == FMembers;
}

TEarlyOpen::TResult TEarlyOpen::Take()
{
    if (FThread.joinable())
        FThread.join();
    FTaken = true;
    return std::move(FResult);
}
