/*
 * Builds the project's table definitions and the key helpers around them. Every key comes from
 * TAbstractSerialKey, and the user id comes from the system settings. Each Define function adds
 * its indexes first and its fields after, using small helpers for the six row-key fields and four
 * row-key indexes that most tables share. DefineProjectTables creates the ten definitions in one
 * fixed order under the set's prefix.
 */
#include "UProjectSchema.h"

#include "UAsk.h"
#include "UExceptions.h"
#include "UMem.h"
#include "UTableSet.h"
#include "USystemParameters.h"
#include "UtlStr.h"

// Both Ensure functions hand the key to TAbstractSerialKey::EnsureKey unchanged, so they give the
// same result for the same key.
std::string EnsureSK1Key(const std::string& key)
{
    return TAbstractSerialKey::EnsureKey(key);
}

std::string EnsureSK2Key(const std::string& key)
{
    return TAbstractSerialKey::EnsureKey(key);
}

// NewSK5Key and NewSerialKey both return a fresh AskNow key.
std::string NewSK5Key()
{
    return TAbstractSerialKey::AskNow();
}

std::string NewSerialKey()
{
    return TAbstractSerialKey::AskNow();
}

// A null settings set and a missing setting both give kUnknownUserId.
std::string CurrentUserId(const TSystemParameterSet* settings)
{
    const TSystemParameter* setting =
        settings ? settings->Find(kIdentificationSection, kLocalUserIdKey) : nullptr;
    return setting ? setting->Value : kUnknownUserId;
}

// Returns the trimmed key. Only when trimming leaves nothing does it ask for a fresh one, which is
// not checked against any table.
std::string MakeUniqueKey(const std::string& key)
{
    const std::string trimmed = UtlStr::Trim(key);
    return trimmed.empty() ? TAbstractSerialKey::AskNow() : trimmed;
}

// A non-blank key is returned trimmed and unchecked. A blank one gets a fresh key checked against
// the client's table. The table's index name is put back whether the search ends normally or
// throws.
std::string MakeUniqueKey(const std::string& key, TMemClient* client, TExceptionSet* log)
{
    std::string result = UtlStr::Trim(key);
    if (!result.empty())
        return result;
    if (!client)
        return TAbstractSerialKey::AskNow();
    TmtxMemTable& table = client->Table();
    const std::string remembered = table.IndexName();
    auto report = [log](const char* message) {
        if (log)
            log->Add(kUniqueKeyUnit, kUniqueKeyRoutine, message, ecSystem);
    };
    try {
        // With more than two index definitions, the search runs on the third. Otherwise it uses
        // whatever index the table already has.
        if (table.IndexDefs().Count() > 2)
            table.SetIndexName(table.IndexDefs().Items(2).Name);
        result = TAbstractSerialKey::AskNow();
        int retries = 0;
        // Up to ten replacement keys are tried, with one report for each. For example, if the
        // first key and all ten replacements are found, the loop stops with retries at 10.
        while (table.FindKey({TVariant(result)}) && retries < 10) {
            result = TAbstractSerialKey::AskNow();
            ++retries;
            report(kRetryUniqueKey);
        }
        // A key still found after ten retries is reported as a failure but returned anyway, so the
        // result can duplicate an existing row.
        if (retries == 10 && table.FindKey({TVariant(result)}))
            report(kFailedUniqueKey);
    } catch (...) {
        table.SetIndexName(remembered);
        throw;
    }
    table.SetIndexName(remembered);
    return result;
}

namespace
{

// The size of every row-key field and of the other key-sized string fields.
constexpr int kKeySize = 20;
constexpr TIndexOptions ci = ixCaseInsensitive;

// The six row-key fields named stem + "1" to stem + "6"; the first three required.
void AddRowKeyFields(TTableDef& def, const std::string& stem)
{
    // For i from 1 to 6, fields 1 to 3 are required and 4 to 6 are optional.
    for (int i = 1; i <= 6; ++i)
        def.FieldDefs.Add(stem + std::to_string(i), ftString, kKeySize, i <= 3);
}

// The four row-key indexes: index stem + n on field stem + n, the third primary, the
// others case-insensitive.
void AddRowKeyIndexes(TTableDef& def, const std::string& indexStem, const std::string& fieldStem)
{
    // Only fields 1 to 4 are indexed; fields 5 and 6 have no index.
    for (int i = 1; i <= 4; ++i)
        def.IndexDefs.Add(indexStem + std::to_string(i), fieldStem + std::to_string(i),
                          i == 3 ? ixPrimary : ci);
}

void S(TTableDef& def, const char* name, int size, bool required = false)
{
    def.FieldDefs.Add(name, ftString, size, required);
}
void M(TTableDef& def, const char* name)
{
    def.FieldDefs.Add(name, ftMemo, 0, false);
}
void I(TTableDef& def, const char* name, bool required = false)
{
    def.FieldDefs.Add(name, ftInteger, 0, required);
}
void B(TTableDef& def, const char* name)
{
    def.FieldDefs.Add(name, ftBoolean, 0, false);
}

void DefineProjView(TTableDef& def)
{
    // The indexes are added before the fields they name, as in every definition here.
    AddRowKeyIndexes(def, "ProjHdrSK", "ProjHdrSK");
    AddRowKeyFields(def, "ProjHdrSK");
    for (const char* memo : {"Header", "Footer", "PageFonts"})
        M(def, memo);
    S(def, "PageMode", 20);
    M(def, "Defaults");
    M(def, "ToolList");
    S(def, "Configuration", 20);
    for (const char* memo : {"AffiliatedProjects", "ViewOpeningOrder", "Usernames", "Mappings"})
        M(def, memo);
    for (const char* flag : {"MaximizeOnOpening", "OrganizeOnOpening", "IncludeInDistProc"})
        S(def, flag, 1);
    S(def, "InternalId", 128);
}

void DefineNoteView(TTableDef& def)
{
    def.IndexDefs.Add("ViewSK1", "ViewHdrSK1", ci);
    def.IndexDefs.Add("ViewSK2", "ViewHdrSK2", ci);
    def.IndexDefs.Add("ViewSK3", "ViewHdrSK3", ixPrimary);
    // Field names match without regard to case, so this names ViewHdrSK4.
    def.IndexDefs.Add("ViewSK4", "ViewHdrSk4", ci);
    // Options 0 make this index neither primary nor case-insensitive.
    def.IndexDefs.Add("ViewIndex", "ViewIndex", 0);
    AddRowKeyFields(def, "ViewHdrSK");
    I(def, "ViewIndex", true);
    S(def, "ShortID", 12, true);
    S(def, "LongID", 36);
    for (const char* flag : {"AutoOpen", "Selected", "DatedCaption"})
        B(def, flag);
    S(def, "Location", 48);
}

// NoteHdr and NoteIndx share their indexes and their first twelve fields.
void DefineItemIndexesAndTreeFields(TTableDef& def)
{
    AddRowKeyIndexes(def, "NoteHdrSK", "NoteHdrSK");
    // Both tables also get a case-insensitive index on the view key fields 1 and 3.
    def.IndexDefs.Add("ViewHdrSK1", "ViewHdrSK1", ci);
    def.IndexDefs.Add("ViewHdrSK3", "ViewHdrSK3", ci);
    AddRowKeyFields(def, "NoteHdrSK");
    S(def, "ViewHdrSK1", kKeySize);
    S(def, "ViewHdrSK3", kKeySize);
    S(def, "Parent_SK3", kKeySize);
    for (const char* number : {"ChildIndex", "TreeIndex", "TreeLevel"})
        I(def, number);
}

void DefineNoteHdr(TTableDef& def)
{
    DefineItemIndexesAndTreeFields(def);
    for (const char* text : {"TreeText", "Descriptor", "Location", "LocInclude", "LocExclude"})
        S(def, text, 100);
    S(def, "LocSubdirs", 10);
    S(def, "LocLocking", 10);
    for (const char* flag : {"PageBreak", "AutoTrim", "NoAudit", "NoSearch", "Landscape", "ReadOnly",
                             "Header", "PivotPoint", "IncludeAllCells", "UseAsTemplate"})
        S(def, flag, 1);
    for (const char* memo :
         {"RichText", "CellValues", "LocAddresses", "WebAddresses", "DocAddresses", "EmlAddresses"})
        M(def, memo);
}

void DefineNoteIndx(TTableDef& def)
{
    // NoteIndx has only the shared indexes and fields, none of NoteHdr's own.
    DefineItemIndexesAndTreeFields(def);
}

// The four reference tables: row keys, the sweep mark, description and notes, then
// their own fields; a fifth index on the first of those.
void DefineReferenceTable(TTableDef& def, const std::string& stem, const char* indexedField)
{
    // The fifth index names indexedField before it exists. Each caller adds that field right after
    // this returns.
    AddRowKeyIndexes(def, stem, stem);
    def.IndexDefs.Add(indexedField, indexedField, ci);
    AddRowKeyFields(def, stem);
    S(def, "TBD", 1);
    S(def, "Descriptor", 32);
    for (const char* memo : {"KeyWords", "Note1", "Note2"})
        M(def, memo);
}

void DefineNoteDocs(TTableDef& def)
{
    DefineReferenceTable(def, "NoteDocSK", "Filename");
    S(def, "Filename", 100);
    M(def, "Fileblob");
}

void DefineNoteLocs(TTableDef& def)
{
    DefineReferenceTable(def, "NoteLocSK", "Location");
    S(def, "Location", 100);
    S(def, "Mask", 32);
    S(def, "Exclusions", 32);
}

void DefineNoteWebs(TTableDef& def)
{
    DefineReferenceTable(def, "NoteWebSK", "WebAddress");
    S(def, "WebAddress", 100);
}

void DefineNoteEmls(TTableDef& def)
{
    DefineReferenceTable(def, "NoteEmlSK", "EmlAddress");
    S(def, "EmlAddress", 100);
}

void DefineControls(TTableDef& def)
{
    AddRowKeyIndexes(def, "SK", "SK");
    def.IndexDefs.Add("ControlClient", "ControlClient", ci);
    AddRowKeyFields(def, "SK");
    S(def, "ControlClient", 12);
    S(def, "ControlSK3", kKeySize);
    S(def, "ControlStatus", 10);
}

void DefineReports(TTableDef& def)
{
    AddRowKeyIndexes(def, "ReportSK", "ReportSK");
    def.IndexDefs.Add("Title", "Title", ci);
    AddRowKeyFields(def, "ReportSK");
    S(def, "Title", 128);
    M(def, "Mappings");
}

} // namespace

void DefineProjectTables(TTableSet& tableSet)
{
    // The order of this array is the order of the definitions in the set.
    const struct {
        const char* Name;
        void (*Define)(TTableDef&);
    } tables[] = {
        {"ProjView", DefineProjView}, {"NoteView", DefineNoteView}, {"NoteHdr", DefineNoteHdr},
        {"NoteIndx", DefineNoteIndx}, {"NoteDocs", DefineNoteDocs}, {"NoteLocs", DefineNoteLocs},
        {"NoteWebs", DefineNoteWebs}, {"NoteEmls", DefineNoteEmls}, {"Controls", DefineControls},
        {"Reports", DefineReports},
    };
    for (const auto& table : tables)
        table.Define(tableSet.CreateItem(tableSet.Prefix() + table.Name));
}
