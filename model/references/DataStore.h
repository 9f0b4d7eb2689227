#pragma once
// UDataStore: the references a project keeps besides its items (folder locations, web addresses,
// stored documents and e-mail addresses), one table each among the project tables, and the sets
// of them that the view windows and the references database window work on.
//
// A TDataStore is one reference: a row of its kind's table as an object that knows its project.
// A TDataStoreSet holds references of one or more projects with a mark per reference saying
// whether the item at hand uses it; items keep the keys (SK3) of the references they use in four
// key lists, one per kind. A set is loaded from a project's tables, writes its marks into an
// item's key lists, and is saved back with a mark-and-sweep that leaves the tables holding exactly
// the set's references of that project. A save renews the keys of a row only when its reference
// changed, so a merge of two copies never prefers a row that nobody touched.
//
// Adding and editing ask the person through the gateway; opening goes through the shell seam with
// the checked targets of ReferenceTargets.h. User-interface thread only.

#include "UBaseObj.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TComDoc;
class TExceptionSet;
class TMemClient;
class TSortedStrings;
class TSubdoc;
class TWPRichText;

// The kinds of reference; 0 stands for all kinds where a window is opened for a kind, and is never
// the kind of a reference.
enum ReferenceKind : uint8_t { rkAll = 0, rkLocation = 1, rkWebAddress = 2, rkDocument = 3, rkEmail = 4 };

namespace UDataStore
{
inline constexpr const char* kUnit = "UDataStore";
inline constexpr const char* kMisuse = "Inherited method used by mistake!";
inline constexpr const char* kInternet = "Internet";
inline constexpr const char* kWebAddressPrompt = "Web Address";
inline constexpr const char* kNewWebAddress = "New Web Address";
inline constexpr const char* kEmailAddressPrompt = "Email Address";
inline constexpr const char* kNewEmailAddress = "New Email Address";
inline constexpr const char* kRename = "Rename";
inline constexpr const char* kStoredFilePrompt = "Stored File";
inline constexpr const char* kNoDescriptor = "<no descriptor>";
inline constexpr const char* kNewFile = "<new file>";
inline constexpr const char* kFileExists =
    "This file already exists in the database.\r\nDo you wish to replace it?";
inline constexpr const char* kFileReplaced = "The selected file has been replaced.";
inline constexpr const char* kFileAdded = "The selected file has been added to the database.";
inline constexpr const char* kNoSubject = "<no subject>";
inline constexpr const char* kStartFolder = "c:\\";
inline constexpr const char* kWwwPrefix = "www.";
inline constexpr const char* kHttpPrefix = "http://";
inline constexpr const char* kHomePage = "http://duckduckgo.com/";
inline constexpr const char* kStoredFileMissing =
    "This stored file is no longer in the database, so it cannot be opened.";
inline constexpr const char* kUnreadableFile = "Unable to read the file ";
inline constexpr const char* kNoTable = "The project has no table ";
inline constexpr int kListingDescriptorWidth = 36;
inline constexpr int kListingValueWidth = 48;

// Routines named in the exception log.
inline constexpr const char* kWebStoreAdd = "WebStoreAdd";
inline constexpr const char* kWebStoreEdit = "WebStoreEdit";
inline constexpr const char* kDocStoreAdd = "Add";
inline constexpr const char* kDocStoreEdit = "DocStoreEdit";
inline constexpr const char* kEmlStoreAdd = "EmlStoreAdd";
inline constexpr const char* kEmlStoreEdit = "EmlStoreEdit";

// The table of a kind: its client, the stem of its key columns ("NoteLocSK" + "3") and its value
// column. All empty for a kind outside 1 to 4.
struct TKindTable {
    const char* Client = "";
    const char* KeyStem = "";
    const char* ValueColumn = "";
};
TKindTable KindTable(int kind);
// The item's key list of the kind; nil without an item or for a kind outside 1 to 4.
TSortedStrings* KeyList(TSubdoc* item, int kind);
const TSortedStrings* KeyList(const TSubdoc* item, int kind);
} // namespace UDataStore

class TDataStoreSet;

class TDataStore : public TBaseObj
{
public:
    // `owner` and `project` are borrowed; the project must outlive the reference.
    TDataStore(uint8_t kind, TDataStoreSet* owner, TComDoc* project);
    ~TDataStore() override;
    TDataStore(const TDataStore&) = delete;
    TDataStore& operator=(const TDataStore&) = delete;

    // The live reference that the handle names; nil when it is gone or names no reference.
    static TDataStore* FromHandle(TObjHandle handle);

    TDataStoreSet* Owner;
    TComDoc* Project;
    std::string SK3;
    std::string SK6; // empty for a reference loaded from a table
    std::string Descriptor;
    std::vector<std::string> KeyWords;
    std::string Value; // folder path, web address, file name or e-mail address
    uint8_t Kind;
    std::vector<std::string> Note1; // "Special Notes"
    std::vector<std::string> Note2; // "Other Information"
    bool Linked = false;            // the item at hand uses the reference

    // Descriptor, a blank, Value, a blank, then each key-word line followed by a line break.
    virtual std::string DisplayText() const;
    // The reference's table in its project. The base class shows kMisuse and answers nil; a kind
    // whose project lacks the table raises.
    virtual TMemClient* Client();
    // Asks the person for the reference's value (a stored document is stored at once). True when
    // the reference got a value; false when the person cancelled or the work failed (reported),
    // and then the caller drops the reference: a cancelled add makes none.
    virtual bool Add();
    // Asks for a new value; true when the person confirmed.
    virtual bool Edit();
    // Opens the reference through the shell; only an e-mail reference uses the editor (may be nil),
    // whose whole text goes to the clipboard.
    virtual void Open(TWPRichText* editor);
    virtual void Explore();
    virtual void OpenHomePage();

    // The item's key list of this kind holds SK3 (letter case ignored); false without an item.
    bool IsLinkedTo(const TSubdoc* item) const;
    // The reference's line in the references database window: Descriptor padded or cut to 36,
    // Value padded or cut to 48, then the key words as a comma text.
    std::string ListingText() const;
    // Appends ListingText to the text without building it apart.
    void AppendListingText(std::string& text) const;
    // Turns a freshly added reference into a copy of the source for this reference's project: a
    // new SK3 unique in its own table, SK6 the current user, the texts copied, not linked. A stored
    // document takes the source's file contents along, written by the next save.
    // REQUIRES: the source is of this reference's kind.
    void AssignAsNew(const TDataStore& source);

protected:
    // Client(), raising when there is none.
    TMemClient& Table();
    TExceptionSet* Log() const;
    void Report(const char* routine, const std::string& message) const;
    // The owner's LastChanged := this reference.
    void MarkChanged();
    // What an Add or Edit that asks for the value in an input box shows, and what it records.
    struct TValueQuery {
        const char* Caption;
        const char* Prompt;
        const char* Routine; // a failure is reported to the exception log under this routine
        bool StampUser;      // on OK the current user becomes SK6
    };
    // Asks for the value in an input box that starts with `answer`: on OK the trimmed answer
    // becomes the value. Confirmed or not, an edit (`edit`) marks the reference changed; an add
    // only when confirmed. True when the person confirmed; false when cancelled or the work
    // failed (reported).
    bool QueryValue(const TValueQuery& query, std::string answer, bool edit);
    // What a kind copies besides the texts.
    virtual void AssignContents(const TDataStore& source);
};

// A folder location.
class TLocStore : public TDataStore
{
public:
    TLocStore(TDataStoreSet* owner, TComDoc* project) : TDataStore(rkLocation, owner, project) {}
    TMemClient* Client() override;
    // The folder dialog, starting at kStartFolder.
    bool Add() override;
    bool Edit() override;
    // Both show the folder when it exists; otherwise they tell the person and open nothing.
    void Open(TWPRichText* editor) override;
    void Explore() override;
    void OpenHomePage() override {}
};

// A web address.
class TWebStore : public TDataStore
{
public:
    TWebStore(TDataStoreSet* owner, TComDoc* project) : TDataStore(rkWebAddress, owner, project) {}
    TMemClient* Client() override;
    // An answer beginning with "www." gets "http://" in front.
    bool Add() override;
    bool Edit() override;
    // Opens the address only as an http, https or ftp URL; refuses anything else with a message.
    void Open(TWPRichText* editor) override;
    void Explore() override {}
    void OpenHomePage() override;
};

// A document stored in the project: its bytes in NoteDocs.Fileblob, Value its file name.
class TDocStore : public TDataStore
{
public:
    TDocStore(TDataStoreSet* owner, TComDoc* project) : TDataStore(rkDocument, owner, project) {}
    TMemClient* Client() override;
    // Stores a chosen file in the project at once. The file is read before anything in the table
    // changes; a stored file of the same name is replaced (keeping its key) only after the person
    // agreed and the new file was read.
    bool Add() override;
    // Renames the stored file; the bytes stay.
    bool Edit() override;
    // Writes the stored bytes to a new private file (StoredFileTempName in the private temporary
    // folder, mode 0600) and opens that path. A reference whose row is gone tells the person and
    // opens nothing.
    void Open(TWPRichText* editor) override;
    void Explore() override {}
    void OpenHomePage() override {}

    // The file contents a copy from another project brings along until the next save writes them.
    std::optional<std::string> PendingFile;

protected:
    void AssignContents(const TDataStore& source) override;
};

// An e-mail address.
class TEmlStore : public TDataStore
{
public:
    TEmlStore(TDataStoreSet* owner, TComDoc* project) : TDataStore(rkEmail, owner, project) {}
    TMemClient* Client() override;
    bool Add() override;
    bool Edit() override;
    // Starts a message to the address (checked and percent-encoded); the editor's whole text goes
    // to the clipboard first.
    void Open(TWPRichText* editor) override;
    void Explore() override {}
    void OpenHomePage() override {}
};

// One line of a reference list: a text and the reference it stands for.
struct TReferenceLine {
    std::string Text;
    TDataStore* Reference = nullptr;
};

class TDataStoreSet
{
public:
    TDataStoreSet() = default;
    ~TDataStoreSet();
    TDataStoreSet(const TDataStoreSet&) = delete;
    TDataStoreSet& operator=(const TDataStoreSet&) = delete;

    // The references in load or insertion order.
    const std::vector<std::unique_ptr<TDataStore>>& Stores() const { return FStores; }
    // The reference last added or edited through Add or Edit; not owned.
    TDataStore* LastChanged = nullptr;

    // A new reference of the kind's class for the project, appended; nil for a kind outside 1 to 4.
    TDataStore* AddStore(int kind, TComDoc* project);
    // A reference that the person adds: a new one with a key unique in its table and
    // kNoDescriptor, then its Add. Nil, and nothing in the set, when the person cancelled or the
    // add failed.
    TDataStore* AddNew(int kind, TComDoc* project);
    int Count() const { return static_cast<int>(FStores.size()); }
    // REQUIRES: 0 <= index < Count().
    TDataStore* GetStore(int index) const { return FStores.at(static_cast<size_t>(index)).get(); }
    // Takes the reference out of the set and frees it; true when it was in the set.
    bool Remove(TDataStore* reference);
    // Frees every reference, last first.
    void Clear();

    // Appends the project's references, table by table (folders, web addresses, documents, e-mail
    // addresses) in SK3 order, skipping rows whose value is blank. Each is marked when no item is
    // given, else when the item's key list of its kind holds its key.
    void LoadFromProject(TComDoc* project, const TSubdoc* item);
    // Rewrites the item's four key lists from the marks; nothing without an item.
    void LinkToItem(TSubdoc* item) const;
    // Writes the project's references of the set into its four tables: one row per key, rows that
    // no reference names deleted, the keys of a row renewed only when its reference changed.
    // References of other projects are left alone, and so are the other projects' tables.
    void SaveToProject(TComDoc* project);
    // Clears the list and adds, in set order, each reference of the kind whose key the item's list
    // of that kind holds, with its Value as the text. Reads the item's lists, not the marks.
    void ListLinked(std::vector<TReferenceLine>& list, int kind, const TSubdoc* item) const;
    bool AnyLinked(int kind) const;
    void UnlinkAll();
    // Clears the list and adds the marked references of the kind, in set order.
    void CollectLinked(std::vector<TDataStore*>& list, int kind) const;
    bool Contains(const TDataStore* reference) const;

private:
    std::vector<std::unique_ptr<TDataStore>> FStores;
};
