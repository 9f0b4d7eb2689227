/*
 * Builds one test project and gives tests verbs over it. The constructor defines the project
 * tables, configures the client set over them in the temporary folder, loads them, and only then
 * points the view set at the loaded tables. Views and items are added through the view set and
 * each view's item set. Notes go in either as plain text through a rich text document or as raw
 * bytes, and come back through a check-out.
 */
#include "ModelProject.h"

#include "Streams.h"
#include "UProjectSchema.h"
#include "WPRichText.h"

#include <stdexcept>

TModelProject::TModelProject()
{
    DefineProjectTables(FTableSet);
    FTables.Configure("mem", "vm_", &FTableSet, FDir.Path(), "vm2");
    // Throwing here leaves no half-built project for a test to run against.
    if (!FTables.LoadTables())
        throw std::runtime_error("the project tables could not be built");
    FViewSet.Tables = &FTables;
}

TModelProject::~TModelProject()
{
    // The destructor body runs before any member is destroyed, so the views are cleared while the
    // tables, the log and the folder still exist.
    FViewSet.ClearViews();
}

TView& TModelProject::AddView(const std::string& longId)
{
    TView* view = FViewSet.AddView();
    view->LongId = longId;
    // The short id simply copies the long id, and each view header gets a fresh serial key.
    view->ShortId = longId;
    view->ViewHdrSK3 = NewSerialKey();
    return *view;
}

TSubdoc& TModelProject::AddItem(TView& view, const std::string& caption, TSubdoc* parent)
{
    return *view.Items.AddItemUnder(parent, caption);
}

void TModelProject::StoreNote(TSubdoc& item, const std::string& text)
{
    TWPRichText note;
    note.LoadFromPlainText(QString::fromStdString(text));
    item.SaveWpBuffer(note);
}

void TModelProject::StoreBytes(TSubdoc& item, const std::string& bytes)
{
    // The bytes are wrapped in a memory stream unchanged, so a test can store content that
    // SaveWpBuffer would never produce.
    item.ReleaseWpStream(std::make_unique<TMemoryStream>(bytes), true);
}

std::string TModelProject::NoteText(TSubdoc& item)
{
    TNoteCheckOut note(item);
    return note.Text().PlainText().toStdString();
}

int TModelProject::RowCount(const std::string& clientName)
{
    return Table(clientName).RecordCount();
}

std::string TModelProject::Outline(const TView& view)
{
    std::string out;
    // An explicit stack gives a depth-first walk in sibling order, because roots and children are
    // pushed in reverse. For roots A and B, with C under A, the result is "A\n  C\nB\n".
    std::vector<std::pair<const TSubdoc*, int>> stack;
    for (auto root = view.Roots.rbegin(); root != view.Roots.rend(); ++root)
        stack.emplace_back(*root, 0);
    while (!stack.empty()) {
        auto [item, depth] = stack.back();
        stack.pop_back();
        out += std::string(static_cast<size_t>(depth) * 2, ' ') + item->TreeText + "\n";
        for (auto child = item->Children.rbegin(); child != item->Children.rend(); ++child)
            stack.emplace_back(*child, depth + 1);
    }
    return out;
}
