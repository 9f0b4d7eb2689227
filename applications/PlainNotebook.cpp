#include "Applications.h"

#include "ApplicationWriter.h"
#include "outline/View.h"

// A notebook to start writing in: one view with a first page and a page of ideas below it.
void BuildPlainNotebook(TApplicationWriter& writer)
{
    TView& view = writer.AddView("Notebook", true);
    TNoteBuilder first;
    first.Heading("Notebook")
        .Paragraph(
            "Write on this page, or add pages of your own with the item commands: a page before, after "
            "or below the selected one.")
        .Paragraph("Save the notebook under a name of your own: it starts untitled, and this template stays "
                   "as it is.");
    TSubdoc& page = writer.AddItem(view, nullptr, "First Page", first.Rtf());
    TNoteBuilder ideas;
    ideas.Paragraph("A page below the first one.");
    writer.AddItem(view, &page, "Ideas", ideas.Rtf());
}
