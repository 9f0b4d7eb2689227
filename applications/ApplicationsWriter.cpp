// Writes the application templates into an Applications folder, through the program's own object
// model, table set and project file manager (ApplicationWriter.h).
// Usage: TallowinApplicationsWriter <Applications folder>

#include "ApplicationWriter.h"
#include "Applications.h"

#include "Ports.h"
#include "Seam.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

constexpr const char* kWriterId = "TALLOWIN";

// The program writes rows as this user.
class TWriterUser : public TUserIdPort
{
public:
    std::string CurrentUserId() override { return kWriterId; }
};

struct TApplication {
    const char* Path; // below the Applications folder
    void (*Build)(TApplicationWriter&);
};

constexpr TApplication kApplications[] = {
    {"Corporate/Support Tickets.QPK", BuildSupportTickets},
    {"Custom/Plain Notebook.QPK", BuildPlainNotebook},
};

bool Write(const std::filesystem::path& folder, const TApplication& application)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tallowin-applications-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return false;
    }
    const std::filesystem::path work = pattern;
    bool written = false;
    std::string failure;
    try {
        TApplicationWriter writer(work.string());
        application.Build(writer);
        written = writer.Store((folder / application.Path).string(), failure);
    } catch (const std::exception& e) {
        failure += e.what();
    }
    if (!written)
        std::fprintf(stderr, "%s not written: %s\n", application.Path, failure.c_str());
    std::error_code error;
    std::filesystem::remove_all(work, error);
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <Applications folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    QGuiApplication application(argc, argv); // fonts and rich texts of the model
    TWriterUser user;
    TSeamGuard<TUserIdPort> userGuard(&user, InstallUserId);
    int status = 0;
    for (const TApplication& entry : kApplications)
        if (!Write(folder, entry))
            status = 1;
    return status;
}
