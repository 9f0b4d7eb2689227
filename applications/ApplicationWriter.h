#pragma once
// Writes an application template, a project file, through the program's own object model, table
// set and project file manager, as the program itself makes and stores a project: views and items
// of the model, notes as the note editor stores them, references through the reference stores and
// report definitions as the report dialog posts them. What it writes is always in the current
// format, since it is the program's own code that writes it.

#include "NoteBuilder.h"
#include "UExceptions.h"
#include "UTableSet.h"
#include "UtlIniList.h"
#include "projects/ComDoc.h"
#include "references/DataStore.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TSubdoc;
class TView;

class TApplicationWriter
{
public:
    // The member files are written in the work folder, which the caller empties afterwards.
    explicit TApplicationWriter(const std::string& workFolder);
    ~TApplicationWriter();
    TApplicationWriter(const TApplicationWriter&) = delete;
    TApplicationWriter& operator=(const TApplicationWriter&) = delete;

    TViewSet& Project() { return FDocument->ViewSet(); }

    // A new view, last of the project's views; with `open` it opens when the project opens.
    TView& AddView(const std::string& name, bool open);
    // A new item, last under the parent (nil: last root of the view), with the note (its RTF, as
    // TNoteBuilder::Rtf gives it).
    TSubdoc& AddItem(TView& view, TSubdoc* parent, const std::string& caption, const std::string& note);
    // A reference of the kind used by the items. A stored document takes the contents along.
    void AddReference(ReferenceKind kind, const std::string& value, const std::string& descriptor,
                      const std::vector<TSubdoc*>& users, const std::string& keyWords = "",
                      const std::optional<std::string>& contents = std::nullopt);
    // A report definition with its Mappings text.
    void AddReport(const std::string& title, const TStringLines& mappings);

    // Writes the project into its tables and stores it as the file (its folder made). False, with
    // what went wrong, when anything failed on the way.
    bool Store(const std::string& path, std::string& failure);

private:
    TExceptionSet FLog;
    TTableSet FTableSet{"td", nullptr};
    TProjectDefn FDefinition;
    std::unique_ptr<TComDoc> FDocument;
    TDataStoreSet FReferences;
};
