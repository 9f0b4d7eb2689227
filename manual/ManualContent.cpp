#include "ManualContent.h"

// The operations manual: one view of topics, each a tree of items whose notes explain one part
// of the program to its user.
const std::vector<TManualTopic>& ManualTopics()
{
    static const std::vector<TManualTopic> topics = {
        {"Welcome to Tallowin",
         {"Tallowin keeps what you know in projects. A project holds views; a view is an outline of "
          "items; every item has a caption and a note of formatted text.",
          "This manual is itself a Tallowin project. It opens read-only: browse its outline on the left "
          "and read each note on the right. Nothing you do here changes it."},
         {
             {"Finding your way",
              {"The main window lists the open projects and their views in the Views menu. Each view opens "
               "in a window of its own with the item outline and the note of the selected item.",
               "Click an item to read its note. Use the plus and minus signs, or the arrow keys, to open "
               "and close branches of the outline."},
              {}},
         }},
        {"Projects",
         {"A project is one file with the extension .QPK. It keeps the project's settings, its views, "
          "its items with their notes, its references and its report definitions together."},
         {
             {"Creating a project",
              {"Choose New in the File menu. The new project starts with its default views, each with one "
               "empty item, and is called Untitled until you save it."},
              {}},
             {"Opening a project",
              {"Choose Open in the File menu and pick a .QPK file. The dialog starts in the Projects folder "
               "beside the program. A project that is already open is not opened twice.",
               "If a project file is damaged, Tallowin tells you that the project has been compromised. "
               "The project then opens with what could be read, but it is not saved over its file, so the "
               "file keeps everything it still holds."},
              {}},
             {"Saving and backups",
              {"Choose Save to write the project to its file. A project that has no name yet, or has not "
               "changed, goes through Save As, where you choose the file.",
               "While a save runs, the previous file waits beside it with the extension .~. When the save "
               "fails, the previous file is put back and you are told. After a good save the previous file "
               "becomes the backup Copy 1 of your project in the Backups folder; older backups move to "
               "Copy 2 and Copy 3.",
               "A file that is read-only cannot be saved over; save the project under another name "
               "instead."},
              {}},
             {"Closing",
              {"Closing a changed project asks whether to save it first. Answer Cancel to keep it open."},
              {}},
         }},
        {"Views",
         {"A view is a named outline of items. A project can have several views, for instance one per "
          "subject or one per stage of work.",
          "Open a view from the Views menu. The project options let you add, rename and remove views and "
          "choose which views open with the project."},
         {}},
        {"Items and notes",
         {"Every line of the outline is an item. Its caption is the text in the outline; its note is the "
          "formatted text shown beside it."},
         {
             {"Adding and arranging items",
              {"Add an item before, after or below the selected one with the item commands. Drag items to "
               "move them, or cut and paste them, also into another view or another project.",
               "Deleting an item deletes its branch. The item is gone from the file at the next save."},
              {}},
             {"Writing notes",
              {"Type in the note beside the outline. The note keeps fonts, colours, paragraphs, bullets "
               "and tables. Your changes are kept when you select another item or leave the window.",
               "The word-processor window edits a note on its own page and saves it as RTF, HTML or plain "
               "text when you want a document outside Tallowin."},
              {}},
         }},
        {"Cells and formulas",
         {"A table in a note can compute. Give a cell a name and a formula, and the cell shows the result.",
          "Formulas use numbers, the operators + - * / ^ and the usual functions such as ABS, SQRT, SIN, "
          "LN and IF. A formula can refer to named cells in the same item, its branch, its view or another "
          "open project.",
          "Choose Run Table Computations to compute every cell. A circular reference is shown as such "
          "instead of a value."},
         {}},
        {"References",
         {"An item can refer to folders, web addresses, stored documents and e-mail addresses. Open the "
          "References page of a view window to see and use the references of the selected item.",
          "A stored document is kept inside the project itself, so it travels with the project file. "
          "Open, print or edit a reference from its page."},
         {}},
        {"Searching",
         {"The search command looks for text in the items of the open projects, in folders of files and in "
          "the references. The results appear in a window of their own while the search goes on; "
          "double-click a result to go to its item.",
          "Turbo Search filters the captions of the current view as you type, the quickest way to find an "
          "item whose caption you remember."},
         {}},
        {"Tools",
         {"Tools start other programs on the current item: the item's text or selected text is handed to "
          "the program in a temporary file. A project can carry its own tools, listed in the Tools menu."},
         {}},
        {"Printing",
         {"Print the current item, its branch or a whole view. Headers and footers, page size and "
          "orientation come from the project's page settings, which the header and footer editor changes.",
          "Print preview shows the pages before they go to the printer."},
         {}},
        {"Distributed copies",
         {"A project can be handed out as copies for others to work on. When a copy comes back, opening it "
          "merges its changes into your local project: new items are added, newer versions of items "
          "replace older ones, and deletions are carried over.",
          "Nothing is written until you save, so you can look at the merged project first."},
         {}},
    };
    return topics;
}
