/*
 * Keeps a project's references (folder locations, web addresses, stored documents and e-mail
 * addresses) as TDataStore objects mirrored from four in-memory tables, one per kind, which
 * KindTable names. TDataStoreSet owns the objects. LoadFromProject reads each table in SK3 order
 * and marks each reference Linked from an item's key list, and LinkToItem writes those marks back.
 * SaveToProject rewrites the tables in three passes: mark every row, write one row per reference,
 * then delete rows still marked. Each subclass supplies its table through Client and its own Add,
 * Edit and Open, and a successful Add or Edit records the reference as the set's LastChanged.
 */
#include "references/DataStore.h"

#include "Exception.h"
#include "FileSystem.h"
#include "Gateway.h"
#include "TempFolder.h"
#include "UExceptions.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "URWUtils.h"
#include "UtlStr.h"
#include "Variant.h"
#include "WPRichText.h"
#include "ClipboardPort.h"
#include "Ports.h"
#include "mtxMemTable.h"
#include "AsciiText.h"
#include "mtxMemTableIndex.h"
#include "outline/StoredRows.h"
#include "outline/Subdoc.h"
#include "outline/ViewSet.h"
#include "projects/ComDoc.h"
#include "references/ReferenceTargets.h"
#include "richtext/UtlWP.h"

#include <algorithm>
#include <array>

using namespace UDataStore;

namespace
{

// Per-row flag used only by SaveToProject: every row gets kMarked first, each row a reference
// writes gets kKept, and the sweep deletes rows still holding kMarked.
constexpr const char* kMarkColumn = "TBD";
constexpr const char* kMarked = "Y";
constexpr const char* kKept = "N";

// Looks the client up by the name KindTable gives it and raises with kNoTable plus that name when
// the project has none, so callers never receive a null client.
TMemClient& TableOf(TComDoc& project, int kind)
{
    const char* name = KindTable(kind).Client;
    TMemClient* client = project.Tables().ClientByName(name);
    if (!client)
        throw Exception(std::string(kNoTable) + name);
    return *client;
}

// Joins the kind's stem and the number: rkLocation with 3 gives NoteLocSK3.
std::string KeyColumn(int kind, int number)
{
    return KindTable(kind).KeyStem + std::to_string(number);
}

// The reference's table with its SK3 index current.
TmtxMemTable& KeyedTable(TComDoc& project, int kind)
{
    TmtxMemTable& table = TableOf(project, kind).Table();
    // With the SK3 index current, FindKey looks rows up by SK3 and First/Next walk in SK3 order,
    // which both the loaders and SaveToProject rely on.
    table.SetIndexName(KeyColumn(kind, 3));
    return table;
}

// Every kind's table with its SK3 index current, by kind (index 0 unused). Each table is looked
// up before any is worked on, so that a project lacking one raises before anything changes.
std::array<TmtxMemTable*, rkEmail + 1> KeyedTables(TComDoc& project)
{
    std::array<TmtxMemTable*, rkEmail + 1> tables{};
    for (int kind = rkLocation; kind <= rkEmail; ++kind)
        tables[kind] = &KeyedTable(project, kind);
    return tables;
}

// The columns of a kind's table that hold a reference's texts.
struct TRowFields {
    // Value takes the kind's own column, e.g. Filename for documents. The other four column names
    // are the same in every kind's table.
    TRowFields(TmtxMemTable& table, int kind)
        : Descriptor(table.FieldByName("Descriptor")), KeyWords(table.FieldByName("KeyWords")),
          Note1(table.FieldByName("Note1")), Note2(table.FieldByName("Note2")),
          Value(table.FieldByName(KindTable(kind).ValueColumn))
    {
    }
    TField* Descriptor;
    TField* KeyWords;
    TField* Note1;
    TField* Note2;
    TField* Value;
};

void ShowRefusal(const char* reason, const std::string& text)
{
    MessageDlg(std::string(reason) + "\r\n" + text, mtWarning, mbOK);
}

// A table whose row is being edited or appended cancels it when the work fails, so that no
// half-written row is left behind.
class TRowEdit
{
public:
    // found selects Edit of the current row, which the caller's FindKey has positioned, over
    // Append of a new row.
    TRowEdit(TmtxMemTable& table, bool found) : FTable(table)
    {
        if (found)
            FTable.Edit();
        else
            FTable.Append();
    }
    // After Post the table has left the edit and insert states, so a normal exit cancels nothing.
    // Only an exception between construction and Post reaches Cancel.
    ~TRowEdit()
    {
        if (FTable.State() == dsEdit || FTable.State() == dsInsert)
            FTable.Cancel();
    }
    TRowEdit(const TRowEdit&) = delete;
    TRowEdit& operator=(const TRowEdit&) = delete;
    void Post() { FTable.Post(); }

private:
    TmtxMemTable& FTable;
};

// The values a save writes from a reference, as the row holds them once written.
struct TRowText {
    std::string Descriptor, KeyWords, Note1, Note2, Value;
    // The defaulted comparison lets SaveToProject tell whether writing a reference changed its
    // row, and so whether the row's keys are renewed.
    bool operator==(const TRowText&) const = default;
};

// One row of a reference table as loading reads it.
struct TLoadedRow {
    std::string Value, SK3, Descriptor;
    std::vector<std::string> KeyWords, Note1, Note2;
};

// Appends the reference of a loaded row: skipped when its value is blank; marked when there is no
// item, else when the item's list of the kind holds its key.
void AppendLoaded(TDataStoreSet& set, TComDoc* project, int kind, const TSortedStrings* keys, bool noItem,
                  TLoadedRow&& row)
{
    TDataStore* store = set.AddStore(kind, project);
    // With no item, every loaded reference is marked. With an item, only keys its list of this
    // kind holds are marked, and a null list marks none.
    store->Linked = noItem || (keys && keys->IndexOf(row.SK3) >= 0);
    store->SK3 = std::move(row.SK3);
    store->Value = std::move(row.Value);
    store->Descriptor = std::move(row.Descriptor);
    store->KeyWords = std::move(row.KeyWords);
    store->Note1 = std::move(row.Note1);
    store->Note2 = std::move(row.Note2);
}

// Loads the table's rows from its stored records, read in place in the order of the current (SK3)
// index, as the walk of the table from first to last would read them. False, with nothing
// appended, when the records cannot be read so: rows are hidden or a column is not readable in
// place (which the first record shows).
bool LoadInPlace(TDataStoreSet& set, TComDoc* project, int kind, TmtxMemTable& table,
                 const TRowFields& fields, const TField* key, const TSortedStrings* keys, bool noItem)
{
    // Without a current index there is no order to follow. Both this case and hidden records send
    // the caller back to walking the table.
    TmtxIndex* index = table.CurrentIndex();
    if (table.HidesRecords() || !index)
        return false;
    const TStoredRows rows(table);
    std::string_view text;
    // The cursor starts at position 0 of the index's reference list and steps through it, so rows
    // arrive in SK3 order.
    for (TmtxReferenceList::TCursor cursor(index->References(), 0); cursor.Valid(); cursor.Next()) {
        TmtxRecordHeader* record = cursor.Record();
        // Value is read first so that a blank row is skipped before its other columns are read.
        // Each read reuses text, so it is copied into the row's strings before the next read.
        if (!rows.Text(record, fields.Value, text))
            return false;
        // A value of only blanks counts as empty, the same rule the walk applies with
        // UtlStr::Trim.
        if (AsciiTrimView(text).empty())
            continue;
        TLoadedRow row;
        row.Value = text;
        if (!rows.Text(record, key, text))
            return false;
        row.SK3 = text;
        if (!rows.Text(record, fields.Descriptor, text))
            return false;
        row.Descriptor = text;
        // Each memo column is paired with the vector it fills, so one loop reads all three under
        // the same failure rule.
        const std::pair<TField*, std::vector<std::string>*> memos[] = {
            {fields.KeyWords, &row.KeyWords}, {fields.Note1, &row.Note1}, {fields.Note2, &row.Note2}};
        for (const auto& [field, lines] : memos) {
            if (!rows.Text(record, field, text))
                return false;
            // An empty memo leaves its vector empty.
            if (!text.empty())
                *lines = UtlWP::BytesToStrings(std::string(text));
        }
        AppendLoaded(set, project, kind, keys, noItem, std::move(row));
    }
    return true;
}

} // namespace

// --- kinds ---------------------------------------------------------------------------------------

TKindTable UDataStore::KindTable(int kind)
{
    // A kind outside 1 to 4, rkAll included, gets the all-empty TKindTable.
    switch (kind) {
    case rkLocation:
        return {"memNoteLocs", "NoteLocSK", "Location"};
    case rkWebAddress:
        return {"memNoteWebs", "NoteWebSK", "WebAddress"};
    case rkDocument:
        return {"memNoteDocs", "NoteDocSK", "Filename"};
    case rkEmail:
        return {"memNoteEmls", "NoteEmlSK", "EmlAddress"};
    default:
        return {};
    }
}

TSortedStrings* UDataStore::KeyList(TSubdoc* item, int kind)
{
    if (!item)
        return nullptr;
    // The returned pointer refers into the item, so it is only usable while the item lives.
    switch (kind) {
    case rkLocation:
        return &item->LocAddresses;
    case rkWebAddress:
        return &item->WebAddresses;
    case rkDocument:
        return &item->DocAddresses;
    case rkEmail:
        return &item->EmlAddresses;
    default:
        return nullptr;
    }
}

const TSortedStrings* UDataStore::KeyList(const TSubdoc* item, int kind)
{
    // The const_cast only lets the two overloads share one lookup. The result goes back as const.
    return KeyList(const_cast<TSubdoc*>(item), kind);
}

// --- TDataStore ----------------------------------------------------------------------------------

TDataStore::TDataStore(uint8_t kind, TDataStoreSet* owner, TComDoc* project)
    : Owner(owner), Project(project), Kind(kind)
{
}

TDataStore::~TDataStore() = default;

TDataStore* TDataStore::FromHandle(TObjHandle handle)
{
    // dynamic_cast yields null when the handle names an object that is not a TDataStore.
    return dynamic_cast<TDataStore*>(TBaseObj::FromHandle(handle));
}

std::string TDataStore::DisplayText() const
{
    // For example, Descriptor "Tax", Value "c:\files" and key words {"a","b"} give "Tax c:\files
    // a\r\nb\r\n".
    std::string text = Descriptor + " " + Value + " ";
    for (const std::string& line : KeyWords)
        text += line + "\r\n";
    return text;
}

// The base versions of Client, Add, Edit, Open, Explore and OpenHomePage only show kMisuse.
// Because Client answers null here, Table() raises for a base reference.
TMemClient* TDataStore::Client()
{
    MessageDlg(kMisuse, mtError, mbOK);
    return nullptr;
}

bool TDataStore::Add()
{
    MessageDlg(kMisuse, mtError, mbOK);
    return false;
}

bool TDataStore::Edit()
{
    MessageDlg(kMisuse, mtError, mbOK);
    return false;
}

void TDataStore::Open(TWPRichText*)
{
    MessageDlg(kMisuse, mtError, mbOK);
}

void TDataStore::Explore()
{
    MessageDlg(kMisuse, mtError, mbOK);
}

void TDataStore::OpenHomePage()
{
    MessageDlg(kMisuse, mtError, mbOK);
}

bool TDataStore::IsLinkedTo(const TSubdoc* item) const
{
    const TSortedStrings* keys = KeyList(item, Kind);
    // This reads the item's list, not the Linked mark, so it reflects the item rather than the
    // set.
    return keys && keys->IndexOf(SK3) >= 0;
}

std::string TDataStore::ListingText() const
{
    std::string text;
    AppendListingText(text);
    return text;
}

void TDataStore::AppendListingText(std::string& text) const
{
    // Each field cut or padded with blanks to its width.
    const auto field = [&text](std::string_view value, size_t width) {
        // kept never exceeds width, so width - kept cannot wrap. A 50-character value in 48 keeps
        // 48 and pads nothing, while a 10-character one gets 38 blanks.
        const size_t kept = std::min(value.size(), width);
        text.append(value.data(), kept);
        text.append(width - kept, ' ');
    };
    // A descriptor of only blanks is written as 36 blanks. A non-blank descriptor is written
    // untrimmed.
    field(AsciiTrimView(Descriptor).empty() ? std::string_view() : std::string_view(Descriptor),
          static_cast<size_t>(kListingDescriptorWidth));
    field(Value, static_cast<size_t>(kListingValueWidth));
    text += UtlStr::CommaText(KeyWords);
}

void TDataStore::AssignAsNew(const TDataStore& source)
{
    // Table() raises when there is no client, and it does so before any field of this reference
    // changes.
    SK3 = MakeUniqueKey("", &Table(), Log());
    SK6 = UserId().CurrentUserId();
    Descriptor = source.Descriptor;
    KeyWords = source.KeyWords;
    Value = source.Value;
    Note1 = source.Note1;
    Note2 = source.Note2;
    Linked = false;
    // Runs after the texts are copied. TDocStore uses it to carry the file bytes, and the base
    // does nothing.
    AssignContents(source);
}

void TDataStore::AssignContents(const TDataStore&) {}

TMemClient& TDataStore::Table()
{
    TMemClient* client = Client();
    if (!client)
        throw Exception(std::string(kNoTable) + KindTable(Kind).Client);
    return *client;
}

TExceptionSet* TDataStore::Log() const
{
    // A reference without a project has no log, so Report drops its message.
    return Project ? Project->ViewSet().ExceptionSet : nullptr;
}

void TDataStore::Report(const char* routine, const std::string& message) const
{
    if (TExceptionSet* log = Log())
        log->Add(kUnit, routine, message, ecStorage);
}

void TDataStore::MarkChanged()
{
    if (Owner)
        Owner->LastChanged = this;
}

bool TDataStore::QueryValue(const TValueQuery& query, std::string answer, bool edit)
{
    // answer is a copy, so a cancelled box leaves Value untouched. Any standard exception is
    // logged under query.Routine and counts as not confirmed.
    try {
        const bool confirmed = InputQuery(query.Caption, query.Prompt, answer);
        if (confirmed) {
            Value = UtlStr::Trim(answer);
            if (query.StampUser)
                SK6 = UserId().CurrentUserId();
        }
        // A cancelled add is removed by AddNew, so it is never recorded as LastChanged.
        if (confirmed || edit)
            MarkChanged();
        return confirmed;
    } catch (const std::exception& e) {
        Report(query.Routine, e.what());
        return false;
    }
}

// --- TLocStore -----------------------------------------------------------------------------------

TMemClient* TLocStore::Client()
{
    return Project ? &TableOf(*Project, rkLocation) : nullptr;
}

bool TLocStore::Add()
{
    TFolderRequest request;
    request.StartFolder = kStartFolder;
    std::string folder;
    // A cancelled folder dialog returns before Value or LastChanged change, and AddNew then drops
    // the reference.
    if (!Gateway().SelectFolder(request, folder))
        return false;
    Value = UtlStr::Trim(folder);
    MarkChanged();
    return true;
}

bool TLocStore::Edit()
{
    TFolderRequest request;
    request.StartFolder = Value;
    std::string folder;
    // The dialog starts at the current folder. The reference is marked changed even when the
    // person cancels, as the QueryValue-based edits do.
    const bool chosen = Gateway().SelectFolder(request, folder);
    if (chosen)
        Value = UtlStr::Trim(folder);
    MarkChanged();
    return chosen;
}

void TLocStore::Open(TWPRichText*)
{
    Explore();
}

void TLocStore::Explore()
{
    std::string path;
    // FolderTarget decides whether Value gives a folder to show. A refusal shows Value to the
    // person and runs no shell command.
    if (!FolderTarget(Value, path)) {
        ShowRefusal(kFolderRefused, Value);
        return;
    }
    TRWUtils::ShellExec32("EXPLORE", path);
}

// --- TWebStore -----------------------------------------------------------------------------------

TMemClient* TWebStore::Client()
{
    return Project ? &TableOf(*Project, rkWebAddress) : nullptr;
}

bool TWebStore::Add()
{
    // StampUser is false, so adding or editing a web address leaves SK6 as it was.
    if (!QueryValue({kInternet, kWebAddressPrompt, kWebStoreAdd, false}, kNewWebAddress, false))
        return false;
    // Only position 0 is tested, so a value starting with kWwwPrefix gets kHttpPrefix in front,
    // while one starting with a scheme is left alone.
    if (Value.rfind(kWwwPrefix, 0) == 0)
        Value = kHttpPrefix + Value;
    return true;
}

bool TWebStore::Edit()
{
    return QueryValue({kInternet, kWebAddressPrompt, kWebStoreEdit, false}, Value, true);
}

void TWebStore::Open(TWPRichText*)
{
    std::string url;
    // Only a URL that WebAddressUrl builds reaches the shell.
    if (!WebAddressUrl(Value, url)) {
        ShowRefusal(kWebAddressRefused, Value);
        return;
    }
    TRWUtils::ShellExec32("OPEN", url);
}

void TWebStore::OpenHomePage()
{
    TRWUtils::ShellExec32("OPEN", kHomePage);
}

// --- TDocStore -----------------------------------------------------------------------------------

TMemClient* TDocStore::Client()
{
    return Project ? &TableOf(*Project, rkDocument) : nullptr;
}

bool TDocStore::Add()
{
    try {
        // A missing document table raises here, and the catch at the end reports it and returns
        // false.
        TMemClient& client = Table();
        TmtxMemTable& table = client.Table();
        const std::string user = UserId().CurrentUserId();
        // This key stays on the reference only if the method returns early. On success SK3 is set
        // again from k3 after the post.
        SK3 = MakeUniqueKey("", &client, Log());
        SK6 = user;
        Descriptor = kNoDescriptor;

        TFileDialogRequest request;
        request.Kind = fdOpen;
        request.FileMustExist = true;
        TFileDialogResult chosen;
        if (!Gateway().FileDialog(request, chosen) || chosen.Files.empty())
            return false;
        const std::string path = chosen.Files.front();
        // Only the file name is kept as Value and used to recognise a document already stored.
        const std::string name = FileNameOfPath(path);

        std::string k1 = EnsureSK1Key("");
        std::string k2 = EnsureSK2Key("");
        std::string k3 = MakeUniqueKey("", &client, Log());
        std::string k6 = user;
        // The search by file name uses the value column's index, so a second file of the same name
        // counts as the same document.
        table.SetIndexName(KindTable(rkDocument).ValueColumn);
        const bool replacing = table.FindKey({TVariant(name)});
        if (replacing) {
            // The row keeps its key, so the items that refer to the document still do.
            k2 = EnsureSK2Key("");
            // k3 takes the existing row's key, so the FindKey on SK3 below lands on that same row.
            k3 = UtlStr::Trim(table.FieldByName(KeyColumn(rkDocument, 3))->AsString());
            k6 = user;
            // No or Cancel ends the add before the file is read or the table touched.
            if (MessageDlg(kFileExists, mtWarning, mbYesNoCancel) != mrYes)
                return false;
        }
        // The new file is read before the table changes: a file that cannot be read leaves the
        // stored one as it was.
        std::string bytes;
        if (!FileSystem().ReadFile(path, bytes))
            throw Exception(kUnreadableFile + path);

        // The index goes back to SK3 for the lookup by k3 and for every later caller that expects
        // SK3 current.
        table.SetIndexName(KeyColumn(rkDocument, 3));
        // The replaced row takes the new file in place, in one post: it is never gone without its
        // successor. Its other columns start empty, as a new row's do, until the next save.
        const bool found = replacing && table.FindKey({TVariant(k3)});
        // Appends when nothing matched. If any field assignment below raises, TRowEdit cancels the
        // edit or append.
        TRowEdit row(table, found);
        table.FieldByName(KeyColumn(rkDocument, 1))->SetAsString(k1);
        table.FieldByName(KeyColumn(rkDocument, 2))->SetAsString(k2);
        table.FieldByName(KeyColumn(rkDocument, 3))->SetAsString(k3);
        table.FieldByName(KeyColumn(rkDocument, 6))->SetAsString(k6);
        // On replace, the mark and texts are cleared, so nothing of the old file's descriptor, key
        // words or notes remains.
        if (found)
            for (const char* column : {kMarkColumn, "Descriptor", "KeyWords", "Note1", "Note2"})
                table.FieldByName(column)->Clear();
        table.FieldByName(KindTable(rkDocument).ValueColumn)->SetAsString(name);
        table.FieldByName("Fileblob")->SetBlobBytes(bytes);
        row.Post();

        // The reference changes only after the post succeeded. Its kNewFile descriptor reaches the
        // row at the next save.
        Value = name;
        Descriptor = kNewFile;
        SK3 = k3;
        MarkChanged();
        MessageDlg(replacing ? kFileReplaced : kFileAdded, mtInformation, mbOK);
        return true;
    } catch (const std::exception& e) {
        Report(kDocStoreAdd, e.what());
        return false;
    }
}

bool TDocStore::Edit()
{
    // StampUser is true, so a confirmed rename makes the current user SK6. The stored bytes are
    // untouched.
    return QueryValue({kRename, kStoredFilePrompt, kDocStoreEdit, true}, Value, true);
}

void TDocStore::Open(TWPRichText*)
{
    const std::string name = StoredFileTempName(Value);
    if (name.empty()) {
        ShowRefusal(kFileNameRefused, Value);
        return;
    }
    TmtxMemTable& table = Table().Table();
    table.SetIndexName(KeyColumn(rkDocument, 3));
    // The row is found by key, not by name, so a renamed reference still finds its bytes.
    if (!table.FindKey({TVariant(SK3)})) {
        // A file of that name left in the folder earlier is not this document.
        ShowRefusal(kStoredFileMissing, Value);
        return;
    }
    // Each open writes the stored bytes anew and opens the path that WriteFile returns.
    const std::string path = TempFolder().WriteFile(name, table.FieldByName("Fileblob")->BlobBytes(), true);
    TRWUtils::ShellExec32("OPEN", path);
}

void TDocStore::AssignContents(const TDataStore& source)
{
    // Earlier pending bytes are dropped first, so a source that is not a document, or whose row is
    // gone, leaves none.
    PendingFile.reset();
    const auto* document = dynamic_cast<const TDocStore*>(&source);
    if (!document)
        return;
    // A source holding pending bytes passes them on, because its own row may not hold them yet.
    if (document->PendingFile) {
        PendingFile = document->PendingFile;
        return;
    }
    if (!document->Project)
        return;
    // Otherwise the bytes come from the source's project by its SK3. That project lacking the
    // table raises through KeyedTable.
    TmtxMemTable& table = KeyedTable(*document->Project, rkDocument);
    if (table.FindKey({TVariant(document->SK3)}))
        PendingFile = table.FieldByName("Fileblob")->BlobBytes();
}

// --- TEmlStore -----------------------------------------------------------------------------------

TMemClient* TEmlStore::Client()
{
    return Project ? &TableOf(*Project, rkEmail) : nullptr;
}

bool TEmlStore::Add()
{
    // Both Add and Edit stamp the current user into SK6 on OK.
    return QueryValue({kInternet, kEmailAddressPrompt, kEmlStoreAdd, true}, kNewEmailAddress, false);
}

bool TEmlStore::Edit()
{
    return QueryValue({kInternet, kEmailAddressPrompt, kEmlStoreEdit, true}, Value, true);
}

void TEmlStore::Open(TWPRichText* editor)
{
    std::string url;
    if (!MailtoUrl(Value, kNoSubject, url)) {
        ShowRefusal(kEmailAddressRefused, Value);
        return;
    }
    // With an editor, its plain text replaces the clipboard before the mail program opens.
    if (editor)
        Clipboard().SetText(editor->PlainText().toStdString());
    TRWUtils::ShellExec32("OPEN", url);
}

// --- TDataStoreSet -------------------------------------------------------------------------------

TDataStoreSet::~TDataStoreSet()
{
    Clear();
}

TDataStore* TDataStoreSet::AddStore(int kind, TComDoc* project)
{
    std::unique_ptr<TDataStore> store;
    switch (kind) {
    case rkLocation:
        store = std::make_unique<TLocStore>(this, project);
        break;
    case rkWebAddress:
        store = std::make_unique<TWebStore>(this, project);
        break;
    case rkDocument:
        store = std::make_unique<TDocStore>(this, project);
        break;
    case rkEmail:
        store = std::make_unique<TEmlStore>(this, project);
        break;
    default:
        return nullptr;
    }
    // The set owns the reference. The pointer returned stays valid until Remove or Clear frees it,
    // even as the vector grows.
    FStores.push_back(std::move(store));
    return FStores.back().get();
}

TDataStore* TDataStoreSet::AddNew(int kind, TComDoc* project)
{
    TDataStore* store = AddStore(kind, project);
    if (!store)
        return nullptr;
    try {
        // The key is made before Add. For a null project, Client() answers null and MakeUniqueKey
        // gets no table.
        store->SK3 = MakeUniqueKey("", store->Client(), project ? project->ViewSet().ExceptionSet : nullptr);
        store->Descriptor = kNoDescriptor;
        if (store->Add())
            return store;
    } catch (...) {
        Remove(store);
        throw;
    }
    Remove(store);
    return nullptr;
}

bool TDataStoreSet::Remove(TDataStore* reference)
{
    const auto found = std::find_if(FStores.begin(), FStores.end(),
                                    [reference](const auto& store) { return store.get() == reference; });
    if (found == FStores.end())
        return false;
    // LastChanged is cleared before the erase frees the object, so it never points at a freed
    // reference.
    if (LastChanged == reference)
        LastChanged = nullptr;
    FStores.erase(found);
    return true;
}

void TDataStoreSet::Clear()
{
    LastChanged = nullptr;
    while (!FStores.empty())
        FStores.pop_back();
}

bool TDataStoreSet::Contains(const TDataStore* reference) const
{
    return reference && std::any_of(FStores.begin(), FStores.end(),
                                    [reference](const auto& store) { return store.get() == reference; });
}

void TDataStoreSet::LoadFromProject(TComDoc* project, const TSubdoc* item)
{
    if (!project)
        return;
    // All four tables are found first, so a missing one raises before anything is appended.
    const auto tables = KeyedTables(*project);
    for (int kind = rkLocation; kind <= rkEmail; ++kind) {
        TmtxMemTable& table = *tables[kind];
        const TRowFields fields(table, kind);
        TField* key = table.FieldByName(KeyColumn(kind, 3));
        const TSortedStrings* keys = KeyList(item, kind);
        // A project of many references is read where its records stand; the walk of the table reads
        // the same rows where that cannot be done.
        if (LoadInPlace(*this, project, kind, table, fields, key, keys, !item))
            continue;
        for (table.First(); !table.Eof(); table.Next()) {
            std::string text = fields.Value->AsString();
            if (UtlStr::Trim(text).empty())
                continue;
            // The fallback builds the same TLoadedRow fields, in the same SK3 order, that
            // LoadInPlace reads.
            AppendLoaded(*this, project, kind, keys, !item,
                         {std::move(text), key->AsString(), fields.Descriptor->AsString(),
                          UtlWP::BlobToStrings(*fields.KeyWords), UtlWP::BlobToStrings(*fields.Note1),
                          UtlWP::BlobToStrings(*fields.Note2)});
        }
    }
}

void TDataStoreSet::LinkToItem(TSubdoc* item) const
{
    if (!item)
        return;
    // All four lists are emptied first, so an unmarked reference drops out of the item. With an
    // item, KeyList is never null for kinds 1 to 4.
    for (int kind = rkLocation; kind <= rkEmail; ++kind)
        KeyList(item, kind)->Clear();
    for (const auto& store : FStores)
        if (store->Linked)
            if (TSortedStrings* keys = KeyList(item, store->Kind))
                keys->Add(store->SK3);
}

void TDataStoreSet::SaveToProject(TComDoc* project)
{
    if (!project)
        return;
    const auto tables = KeyedTables(*project);

    // Mark: every row is a candidate for the sweep until a reference claims it.
    for (int kind = rkLocation; kind <= rkEmail; ++kind) {
        TmtxMemTable& table = *tables[kind];
        TField* mark = table.FieldByName(kMarkColumn);
        for (table.First(); !table.Eof(); table.Next()) {
            // Each row is edited and posted on its own while the walk follows SK3 order.
            table.Edit();
            mark->SetAsString(kMarked);
            table.Post();
        }
    }

    // Write: one row per key. A row whose values the reference leaves as they are keeps its keys.
    const std::string user = UserId().CurrentUserId();
    TExceptionSet* log = project->ViewSet().ExceptionSet;
    for (const auto& store : FStores) {
        // References of other projects are skipped. AddStore only makes kinds 1 to 4, whose slots
        // are all filled.
        if (store->Project != project || !tables[store->Kind])
            continue;
        const int kind = store->Kind;
        TmtxMemTable& table = *tables[kind];
        // A blank key gets a fresh one unique in the table. It is stored back on the reference, so
        // LinkToItem can write it to the item.
        if (UtlStr::Trim(store->SK3).empty())
            store->SK3 = MakeUniqueKey("", &TableOf(*project, kind), log);
        const bool found = table.FindKey({TVariant(store->SK3)});
        const TRowFields fields(table, kind);
        auto rowText = [&fields] {
            return TRowText{fields.Descriptor->AsString(), fields.KeyWords->BlobBytes(),
                            fields.Note1->BlobBytes(), fields.Note2->BlobBytes(), fields.Value->AsString()};
        };
        TRowEdit row(table, found);
        // before is read after Edit but before any field changes. For an appended row it stays
        // empty, and changed is true anyway.
        const TRowText before = found ? rowText() : TRowText{};
        fields.Descriptor->SetAsString(store->Descriptor);
        UtlWP::StringsToBlob(store->KeyWords, *fields.KeyWords);
        UtlWP::StringsToBlob(store->Note1, *fields.Note1);
        UtlWP::StringsToBlob(store->Note2, *fields.Note2);
        fields.Value->SetAsString(store->Value);
        // A reference whose descriptor, memos and value match the row leaves changed false, so
        // SK1, SK2, SK3 and SK6 keep their stored values. A new row or pending file bytes always
        // count as changed.
        bool changed = !found || !(rowText() == before);
        auto* document = dynamic_cast<TDocStore*>(store.get());
        if (document && document->PendingFile) {
            table.FieldByName("Fileblob")->SetBlobBytes(*document->PendingFile);
            changed = true;
        }
        if (changed) {
            TField* identity = table.FieldByName(KeyColumn(kind, 1));
            // An edited row's existing SK1 goes to EnsureSK1Key, and a new row passes empty. SK2
            // is renewed from empty every time.
            identity->SetAsString(EnsureSK1Key(found ? identity->AsString() : std::string()));
            table.FieldByName(KeyColumn(kind, 2))->SetAsString(EnsureSK2Key(""));
            table.FieldByName(KeyColumn(kind, 3))->SetAsString(store->SK3);
            // A loaded reference has SK6 empty, so its changed row takes the current user.
            table.FieldByName(KeyColumn(kind, 6))->SetAsString(store->SK6.empty() ? user : store->SK6);
        }
        // Every written row is marked kept, changed or not, so the sweep leaves it.
        table.FieldByName(kMarkColumn)->SetAsString(kKept);
        row.Post();
        // Pending bytes are dropped only after the post, so a post that raises keeps them for the
        // next save.
        if (document)
            document->PendingFile.reset();
    }

    // Sweep: the rows that no reference claimed. The row after a deleted one becomes current and
    // is examined in its turn.
    for (int kind = rkLocation; kind <= rkEmail; ++kind) {
        TmtxMemTable& table = *tables[kind];
        TField* mark = table.FieldByName(kMarkColumn);
        table.First();
        while (!table.Eof()) {
            if (mark->AsString() == kMarked)
                table.Delete();
            else
                table.Next();
        }
    }
}

void TDataStoreSet::ListLinked(std::vector<TReferenceLine>& list, int kind, const TSubdoc* item) const
{
    list.clear();
    const TSortedStrings* keys = KeyList(item, kind);
    // Without an item, or for a kind outside 1 to 4, the list stays empty.
    if (!keys)
        return;
    for (const auto& store : FStores)
        if (store->Kind == kind && keys->IndexOf(store->SK3) >= 0)
            list.push_back({store->Value, store.get()});
}

bool TDataStoreSet::AnyLinked(int kind) const
{
    // Only the marks count, across every project in the set.
    return std::any_of(FStores.begin(), FStores.end(),
                       [kind](const auto& store) { return store->Kind == kind && store->Linked; });
}

void TDataStoreSet::UnlinkAll()
{
    // Only the marks change. The item's lists follow at the next LinkToItem.
    for (const auto& store : FStores)
        store->Linked = false;
}

void TDataStoreSet::CollectLinked(std::vector<TDataStore*>& list, int kind) const
{
    list.clear();
    for (const auto& store : FStores)
        if (store->Kind == kind && store->Linked)
            list.push_back(store.get());
}
