#pragma once
// What the fuzz targets of the model and the project files share: the application that rich
// text needs, a gateway that answers every question with its safest answer without printing,
// a scratch folder removed at exit, the framing that carries several member files in one input,
// and the program's table set loaded from member bytes the way an open hands them over.

#include "Gateway.h"
#include "Streams.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UTableSet.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace FuzzSupport
{

inline void EnsureApplication()
{
    if (QGuiApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "TallowinFuzz";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

// Answers as the headless gateway does, without writing every message to the error output.
class TQuietGateway : public THeadlessGateway
{
public:
    TModalResult Message(const TMessageRequest& request) override { return SafestAnswer(request.Buttons); }
};

inline void InstallQuietGateway()
{
    static TQuietGateway gateway;
    InstallGateway(&gateway);
}

// A private folder for the run, removed at exit. A plain buffer, not a string: the clean-up at
// exit runs after static strings are gone.
inline const char* Scratch()
{
    static char folder[] = "/tmp/tallowin-fuzz-XXXXXX";
    static const bool made = [] {
        if (!mkdtemp(folder))
            std::abort();
        std::atexit([] { std::filesystem::remove_all(folder); });
        return true;
    }();
    (void)made;
    return folder;
}

// An input carries several member files one after another, each ended by this line; what follows
// the last separator is the last member. An empty part stands for a member file that is missing.
inline constexpr std::string_view kMemberSeparator = "\n--member--\n";

inline std::vector<std::string> SplitMembers(std::string_view input)
{
    std::vector<std::string> parts;
    for (;;) {
        const size_t end = input.find(kMemberSeparator);
        if (end == std::string_view::npos) {
            parts.emplace_back(input);
            return parts;
        }
        parts.emplace_back(input.substr(0, end));
        input.remove_prefix(end + kMemberSeparator.size());
    }
}

inline std::string JoinMembers(const std::vector<std::string>& parts)
{
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            joined += kMemberSeparator;
        joined += parts[i];
    }
    return joined;
}

// The program's project tables, defined once.
inline const TTableSet& ProjectTableSet()
{
    static const std::unique_ptr<TTableSet> set = [] {
        auto tables = std::make_unique<TTableSet>("td", nullptr);
        DefineProjectTables(*tables);
        return tables;
    }();
    return *set;
}

// A table set of the program's tables working in the folder (nothing is written there unless a
// caller saves the tables).
inline std::unique_ptr<TMemClientSet> NewTables(TExceptionSet* log, const std::string& folder, int threads)
{
    auto tables = std::make_unique<TMemClientSet>(log, UMem::kUnspecified);
    tables->Configure("mem", "vm_", &ProjectTableSet(), folder, "vm2");
    tables->SetThreads(threads);
    return tables;
}

// Loads the tables from member bytes as an open hands them over while it extracts: member i of the
// list is the member file of the i-th table definition (ProjView, NoteView, NoteHdr, NoteIndx,
// NoteDocs, NoteLocs, NoteWebs, NoteEmls, Controls, Reports); an empty one is missing. True when
// every table is ready.
inline bool LoadMembers(TMemClientSet& tables, const std::vector<std::string>& members)
{
    const TTableSet& definitions = ProjectTableSet();
    std::unique_ptr<TMemberLoader> loader = tables.NewMemberLoader();
    for (size_t i = 0; i < members.size() && i < size_t(definitions.Count()); ++i) {
        if (members[i].empty())
            continue;
        const std::string& bytes = members[i];
        size_t offset = 0;
        const Zip::TMemberSource read = [&](char* buffer, size_t size) {
            const size_t count = std::min(size, bytes.size() - offset);
            std::copy_n(bytes.data() + offset, count, buffer);
            offset += count;
            return count;
        };
        loader->Load(tables.MemberFileName(definitions.GetItem(int(i))), bytes.size(), read);
    }
    tables.LoadTablesFrom(*loader);
    return tables.TablesReady();
}

// Every table's member bytes as a save writes them, in the order of the table definitions.
inline std::vector<std::string> SaveMembers(TMemClientSet& tables)
{
    std::vector<std::string> members;
    for (int i = 0; i < tables.Count(); ++i) {
        TMemoryStream out;
        tables.GetClient(i)->Table().SaveToStream(out);
        members.push_back(out.Bytes());
    }
    return members;
}

} // namespace FuzzSupport
