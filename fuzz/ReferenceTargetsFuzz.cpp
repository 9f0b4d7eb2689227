// Outside texts as references: each part of the input (FuzzSupport.h gives the framing) goes
// through the rules that turn a stored text into what the shell may open, and, as a row of the
// reference tables ("value|descriptor|key|key words|special notes|other information", the kind
// following the part's place), through the load, save and reload of a project's references. The
// rules must only ever give what they promise (a private file name without a path, an http, https
// or ftp URL with a host, a mailto URL that adds no field or recipient, an existing absolute
// folder) and give it again from their own result; the references loaded are the rows that hold a
// value, with their texts, and a save and reload gives them back unchanged, while a second save of
// unchanged references changes no row.
#include "FuzzSupport.h"

#include "FileSystem.h"
#include "QZip.h"
#include "UExceptions.h"
#include "UtlStr.h"
#include "projects/ComDoc.h"
#include "references/DataStore.h"
#include "references/ReferenceTargets.h"
#include "richtext/UtlWP.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>

namespace
{

using namespace UDataStore;

// The detail is printed inside brackets so that blanks at its ends stay visible. The abort makes
// the fuzzer record the input.
void Fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "%s\n[%s]\n", what, detail.c_str());
    std::abort();
}

bool IsControl(char c)
{
    // Counts bytes below 32 and DEL. The unsigned cast keeps bytes from 128 up out of the count.
    return static_cast<unsigned char>(c) < 32 || c == 127;
}

bool HasControl(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), IsControl);
}

// Accepts uppercase hex digits only, so PercentDecode fails on an escape such as %0a, and the
// texts checked must use uppercase escapes.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text a percent-encoding stands for; fails on anything but unreserved bytes, the kept ones
// and "%XX".
std::string PercentDecode(const std::string& encoded, const std::string& keep)
{
    std::string text;
    for (size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '%') {
            // An escape needs two more bytes. For "ab%4", size 4 and i = 2 give 4 >= 4 and fail;
            // for "%41", i = 0 gives 2 < 3 and decodes.
            if (i + 2 >= encoded.size())
                Fail("a cut escape", encoded);
            const int high = HexValue(encoded[i + 1]);
            const int low = HexValue(encoded[i + 2]);
            if (high < 0 || low < 0)
                Fail("a bad escape", encoded);
            // The two digits form one byte; for example "%4F" gives 4 * 16 + 15 = 79.
            text += static_cast<char>(high * 16 + low);
            i += 2;
            continue;
        }
        // Only unreserved bytes and those in keep may stand unescaped. The address part keeps "@",
        // while the subject keeps nothing, so an "@" in a subject must arrive as %40.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || keep.find(c) != std::string::npos;
        if (!plain)
            Fail("a byte left unencoded", encoded);
        text += c;
    }
    return text;
}

void CheckTempName(const std::string& stored)
{
    // An empty name means the rule declines the text, and there is nothing to check.
    const std::string name = StoredFileTempName(stored);
    if (name.empty())
        return;
    // The name is split into its leading '$' and the base after it. The base must be nonblank,
    // must not be a dot entry, must hold no separator or control byte, and must have no blanks at
    // its ends.
    const std::string base = name.substr(1);
    if (name[0] != '$' || base.empty() || base == "." || base == ".." ||
        base.find_first_of("/\\") != std::string::npos || HasControl(name) || base != UtlStr::Trim(base))
        Fail("a stored file's private name is not a plain file name", name);
    // The rule is fed its own base and must give the same private name again.
    if (StoredFileTempName(base) != name)
        Fail("a private name does not give itself again", name);
}

void CheckWebAddress(const std::string& address)
{
    std::string url;
    if (!WebAddressUrl(address, url))
        return;
    const size_t colon = url.find(':');
    const std::string scheme = colon == std::string::npos ? "" : UtlStr::UpperCase(url.substr(0, colon));
    if (scheme != "HTTP" && scheme != "HTTPS" && scheme != "FTP")
        Fail("a web address opens another scheme", url);
    if (url.compare(colon + 1, 2, "//") != 0 || colon + 3 >= url.size() ||
        std::string("/\\?#").find(url[colon + 3]) != std::string::npos)
        Fail("a web address has no host", url);
    if (HasControl(url) || url != UtlStr::Trim(url))
        Fail("a web address keeps control characters or blanks at its ends", url);
    std::string again;
    // The URL the rule returns must be accepted by the same rule and come back unchanged.
    if (!WebAddressUrl(url, again) || again != url)
        Fail("a web address's URL does not give itself again", url);
}

void CheckMailto(const std::string& address, const std::string& subject)
{
    std::string url;
    const std::string trimmed = UtlStr::Trim(address);
    // Predicts refusal from the trimmed address: empty, a control byte, or any of ?, & or %. Both
    // mismatches fail, so the rule must refuse exactly these addresses and accept all others.
    const bool refused =
        trimmed.empty() || HasControl(trimmed) || trimmed.find_first_of("?&%") != std::string::npos;
    if (!MailtoUrl(address, subject, url)) {
        if (!refused)
            Fail("a plain e-mail address is refused", address);
        return;
    }
    if (refused)
        Fail("an e-mail address that could add fields is used", address);
    const std::string head = "mailto:";
    // The URL must start with "mailto:", hold exactly one "?subject=", and contain no later '?'
    // and no '&', so no field but the subject can be added.
    const size_t query = url.find("?subject=");
    if (url.rfind(head, 0) != 0 || query == std::string::npos ||
        url.find('?', query + 1) != std::string::npos || url.find('&') != std::string::npos)
        Fail("a mailto URL adds fields", url);
    // The address part, decoded with '@' kept, must equal the trimmed address. The text after the
    // 9 characters of "?subject=", decoded keeping nothing, must equal the subject.
    if (PercentDecode(url.substr(head.size(), query - head.size()), "@") != trimmed ||
        PercentDecode(url.substr(query + 9), "") != subject)
        Fail("a mailto URL does not carry the address and subject", url);
}

void CheckFolder(const std::string& folder)
{
    std::string path;
    if (!FolderTarget(folder, path))
        return;
    // A folder target must be an absolute path starting with '/', free of control bytes, and
    // present on disk.
    if (path.empty() || path[0] != '/' || HasControl(path) || !FileSystem().FolderExists(path))
        Fail("a folder reference opens no existing absolute folder", path);
}

void CheckRules(const std::string& text, const std::string& subject)
{
    CheckTempName(text);
    CheckWebAddress(text);
    CheckMailto(text, subject);
    CheckFolder(text);
    // Every input text must survive percent-encoding and decoding byte for byte.
    if (PercentDecode(PercentEncode(text), "") != text)
        Fail("percent-encoding loses bytes", text);
}

// Splits at each '|' and keeps empty fields; the resize pads missing fields with empty strings and
// drops any beyond the sixth. For example, "a||b" gives "a", "", "b", "", "", "".
std::vector<std::string> Fields(const std::string& part)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t bar = part.find('|', start);
        fields.push_back(part.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    fields.resize(6);
    return fields;
}

using TReferenceRow = std::tuple<int, std::string, std::string, std::string, std::vector<std::string>,
                                 std::vector<std::string>, std::vector<std::string>>;

// Sorting the rows makes the comparison ignore the order in which the store set holds its
// references.
std::vector<TReferenceRow> Rows(const TDataStoreSet& set)
{
    std::vector<TReferenceRow> rows;
    for (const auto& store : set.Stores())
        rows.emplace_back(store->Kind, store->SK3, store->Value, store->Descriptor, store->KeyWords,
                          store->Note1, store->Note2);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Builds only the failure message. The three lists appear as counts, not as their texts.
std::string Text(const std::vector<TReferenceRow>& rows)
{
    std::string text;
    for (const auto& [kind, key, value, descriptor, words, note1, note2] : rows)
        text += std::to_string(kind) + " [" + key + "] [" + value + "] [" + descriptor + "] " +
                std::to_string(words.size()) + " " + std::to_string(note1.size()) + " " +
                std::to_string(note2.size()) + "\n";
    return text;
}

// The four reference tables as member bytes.
std::vector<std::string> ReferenceBytes(TMemClientSet& tables)
{
    // The table order is fixed, so two snapshots can be compared table by table.
    std::vector<std::string> bytes;
    for (const char* name : {"memNoteLocs", "memNoteWebs", "memNoteDocs", "memNoteEmls"}) {
        TMemoryStream out;
        tables.ClientByName(name)->Table().SaveToStream(out);
        bytes.push_back(out.Bytes());
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::EnsureApplication();
    FuzzSupport::InstallQuietGateway();
    const std::vector<std::string> parts =
        FuzzSupport::SplitMembers(std::string_view(reinterpret_cast<const char*>(data), size));
    // The first part is checked like every other part and also serves as the subject of every
    // mailto check.
    const std::string& subject = parts.front();
    for (const std::string& part : parts)
        CheckRules(part, subject);

    static TProjectDefn definition;
    // The work folder is a name under the scratch folder that holds no member files, so loading
    // must still give ready tables that are empty.
    definition.WorkFolder = std::string(FuzzSupport::Scratch()) + "/none";
    TExceptionSet log;
    TComDoc project(nullptr, &log, &FuzzSupport::ProjectTableSet(), definition, nullptr, nullptr, nullptr);
    project.Tables().SetThreads(1);
    if (!project.Tables().LoadTables())
        Fail("empty tables are not ready");
    // Parts from the second on become rows. Kind = (i - 1) % 4 + 1, so i = 1 and i = 5 both give
    // kind 1.
    for (size_t i = 1; i < parts.size(); ++i) {
        const int kind = int((i - 1) % 4) + 1;
        const std::vector<std::string> fields = Fields(parts[i]);
        TmtxMemTable& table = project.Tables().ClientByName(KindTable(kind).Client)->Table();
        const std::string stem = KindTable(kind).KeyStem;
        try {
            table.Append();
            table.FieldByName(KindTable(kind).ValueColumn)->SetAsString(fields[0]);
            table.FieldByName("Descriptor")->SetAsString(fields[1]);
            // The first two keys are fresh, while the third comes from the input, so the input
            // decides which rows share a key.
            table.FieldByName(stem + "1")->SetAsString(NewSerialKey());
            table.FieldByName(stem + "2")->SetAsString(NewSerialKey());
            table.FieldByName(stem + "3")->SetAsString(fields[2]);
            table.FieldByName("KeyWords")->SetBlobBytes(fields[3]);
            table.FieldByName("Note1")->SetBlobBytes(fields[4]);
            table.FieldByName("Note2")->SetBlobBytes(fields[5]);
            table.Post();
        } catch (const Exception&) {
            // Cancelling drops the half-filled appended row, so the table is left as it was before
            // this part.
            table.Cancel(); // a row the table refuses (no key, a key it holds already)
        }
    }
    // As every load of a project does first.
    project.Tables().DeleteAllDuplicateSk3Records();

    // The references are the rows with a value, each with its texts.
    std::vector<TReferenceRow> expected;
    // Built from the tables after duplicate removal. Rows whose value is blank once trimmed are
    // skipped, but the value kept is the untrimmed text.
    for (int kind = rkLocation; kind <= rkEmail; ++kind) {
        TmtxMemTable& table = project.Tables().ClientByName(KindTable(kind).Client)->Table();
        for (table.First(); !table.Eof(); table.Next()) {
            const std::string value = table.FieldByName(KindTable(kind).ValueColumn)->AsString();
            if (UtlStr::Trim(value).empty())
                continue;
            expected.emplace_back(kind,
                                  table.FieldByName(std::string(KindTable(kind).KeyStem) + "3")->AsString(),
                                  value, table.FieldByName("Descriptor")->AsString(),
                                  UtlWP::BytesToStrings(table.FieldByName("KeyWords")->BlobBytes()),
                                  UtlWP::BytesToStrings(table.FieldByName("Note1")->BlobBytes()),
                                  UtlWP::BytesToStrings(table.FieldByName("Note2")->BlobBytes()));
        }
    }
    // Sorted the same way as Rows, so the two vectors can be compared directly.
    std::sort(expected.begin(), expected.end());
    TDataStoreSet loaded;
    loaded.LoadFromProject(&project, nullptr);
    if (Rows(loaded) != expected)
        Fail("the references loaded are not the rows", Text(expected) + "\n" + Text(Rows(loaded)));
    // Each loaded value is run through the rule of its own kind; mail values use the input's first
    // part as subject.
    for (const auto& store : loaded.Stores()) {
        switch (store->Kind) {
        case rkLocation:
            CheckFolder(store->Value);
            break;
        case rkWebAddress:
            CheckWebAddress(store->Value);
            break;
        case rkDocument:
            CheckTempName(store->Value);
            break;
        case rkEmail:
            CheckMailto(store->Value, subject);
            break;
        }
    }

    // Saving and then loading into a fresh set must give back the same rows.
    loaded.SaveToProject(&project);
    TDataStoreSet reloaded;
    reloaded.LoadFromProject(&project, nullptr);
    if (Rows(reloaded) != Rows(loaded))
        Fail("references saved and loaded again differ", Text(Rows(loaded)) + "\n" + Text(Rows(reloaded)));
    // The tables are snapshotted after the first save, so the second save, of references equal to
    // the first, must leave every table's bytes as they were.
    const std::vector<std::string> saved = ReferenceBytes(project.Tables());
    reloaded.SaveToProject(&project);
    if (ReferenceBytes(project.Tables()) != saved)
        Fail("saving unchanged references changed their rows");
    return 0;
}
