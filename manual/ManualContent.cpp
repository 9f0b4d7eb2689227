/*
 * Builds the whole operations manual as data: ManualTopics returns a list of topics, each made of
 * a caption, a list of paragraphs and a list of nested topics, where an empty trailing list marks
 * a topic with no sub-topics. The text is fixed except where one of two configuration switches
 * picks one of two sentences with a conditional. Where a sentence names a command that only the
 * other configuration has, the other configuration is named through one of two fixed phrases. The
 * function keeps no state: each call builds a new list, and the order of the pushes is the order
 * the topics have in the manual.
 */
#include "ManualContent.h"

// The operations manual: one view of topics, each a tree of items whose notes explain one part
// of the program to its user. A sentence that holds only in one configuration is chosen by the
// configuration the manual goes with; a command of the other configuration is named once, as such.
std::vector<TManualTopic> ManualTopics(const TManualConfiguration& configuration)
{
    // Chooses between the two sentences in "This configuration", "One program per screen",
    // "Creating a project", "Closing", the Views topic and "Cells and formulas". When it is true,
    // those sentences describe single-project mode and refer to the other mode through otherMode.
    // For example, "Closing" then reads "Close Project in the File menu closes the open projects
    // (in a build without single-project mode it reads Close All Projects)".
    const bool single = configuration.SingleProject;
    // Chooses between the two sentences in "This configuration", References, Searching, Options
    // and "Distributed copies". When it is false, most of these sentences say that a feature
    // exists only in privateBuild. In Options it adds nothing, so the first paragraph there ends
    // at "Tools menu.".
    const bool extra = configuration.PrivateBuild;
    // The two switches a person can see, in the words the manual uses for them.
    const std::string otherMode = "a build without single-project mode";
    // Both phrases are std::string, so "literal" + phrase forms a std::string. A conditional with
    // one such branch and one string literal therefore becomes a std::string as a whole, and each
    // alternative can be a single expression inside the brace list.
    const std::string privateBuild = "a private build";

    // Filled in the order the manual shows its topics. Nothing below sorts or removes entries, so
    // the order of the push_back calls is the order the reader sees.
    std::vector<TManualTopic> topics;

    // Welcome has two paragraphs that never change, followed by three sub-topics. Each of the
    // three paragraphs of "This configuration" is chosen by a flag, so every combination of the
    // two switches still gives exactly three paragraphs. For example, with single false and extra
    // true, the second paragraph describes single-project mode as the product's own configuration
    // and does not use otherMode. The third paragraph then lists the private-build pages as
    // present.
    topics.push_back(
        {"Welcome to Tallowin",
         {"Tallowin keeps what you know in projects. A project holds views; a view is an outline of items; "
          "every "
          "item has a caption and a note of formatted text. Tables in notes can compute, and items can refer "
          "to "
          "folders, web addresses, stored documents and e-mail addresses.",
          "This manual is itself a Tallowin project. It opens read-only: browse its outline on the left and "
          "read "
          "each note on the right. Nothing you do here changes it."},
         {
             {"Finding your way",
              {"The main window lists the open projects and their views in the Views menu. Each view opens "
               "in a "
               "window of its own with the item outline and the note of the selected item.",
               "Click an item to read its note. Use the plus and minus signs, or the arrow keys, to open and "
               "close "
               "branches of the outline. The tool bar's buttons tell what they do when you rest the mouse on "
               "them."},
              {}},
             {"This configuration",
              {single
                   ? "This program is built in single-project mode: New Application opens the support-ticket "
                     "application, view windows show the cell-name box but not the formula box, and the "
                     "project options reorder views but do not add, rename or remove them."
                   : "This program is built without single-project mode: New Application lets you choose a "
                     "template, view windows show the formula box beside the cell-name box, and the project "
                     "options add, rename and remove views.",
               single ? "The formula box, Customize Project in the Views menu, the template chooser and the "
                        "hand-over of a project to a running program exist only in " +
                            otherMode + "."
                      : "Single-project mode, the product's own configuration, hides the formula box, drops "
                        "Customize Project and opens the support-ticket application without asking.",
               extra
                   ? "It is a private build: view windows show the Item Notes and References pages, and the "
                     "references database, Process Updates and the distribution settings are at hand."
                   : "The Item Notes and References pages of view windows, the references database, Process "
                     "Updates and the distribution settings exist only in " +
                         privateBuild + "."},
              {}},
             {"One program per screen",
              {"Tallowin runs once per user and screen. Starting it a second time brings the running window "
               "to the "
               "front and ends the new start; it says so on its standard error.",
               single ? "A project named when starting the second time is not opened by the running program."
                      : "A project named when starting the second time is handed to the running program, "
                        "which opens it."},
              {}},
         }});

    // The Projects topic has one fixed paragraph and five sub-topics. Only two of them depend on
    // single: the second paragraph of "Creating a project" (the support-ticket application
    // directly, or the chooser with its three pages) and the single paragraph of "Closing". In
    // single-project mode, "Closing" names the other mode's menu entry through otherMode.
    topics.push_back(
        {"Projects",
         {"A project is one file with the extension .QPK. It keeps the project's settings, its views, its "
          "items "
          "with their notes, its references and its report definitions together."},
         {
             {"Creating a project",
              {"Choose New > Project in the File menu for an empty project. It starts with its default view, "
               "holding one empty item, and is called Untitled until you save it.",
               single
                   ? "Choose New > Application (the first button of the tool bar) for a new project made "
                     "from "
                     "the support-ticket application. The template stays as it is: the new project is "
                     "untitled, and its first save asks for a name."
                   : "Choose New > Application (the first button of the tool bar) for a new project made "
                     "from "
                     "a template. The chooser shows the templates on three pages: Corporate (the "
                     "support-ticket application), Blanks and Custom; double-click one. Custom lists the "
                     "projects you keep in the Applications/Custom folder beside the program. The template "
                     "stays as it is: the new project is untitled, and its first save asks for a name."},
              {}},
             {"Opening a project",
              {"Choose Open Project in the File menu and pick a .QPK file. The dialog starts in the Projects "
               "folder beside the program. A project that is already open is not opened twice.",
               "If a project file is damaged, Tallowin tells you that the project has been compromised. The "
               "project then opens with what could be read, but it is not saved over its file, so the file "
               "keeps "
               "everything it still holds."},
              {}},
             {"Saving and backups",
              {"Choose Save Project to write the project to its file. A project that has no name yet goes "
               "through "
               "Save Project As, where you choose the file.",
               "While a save runs, the previous file waits beside it with the extension .~. When the save "
               "fails, "
               "the previous file is put back and you are told. After a good save the previous file becomes "
               "the "
               "backup Copy 1 of your project in the Backups folder; older backups move to Copy 2 and Copy "
               "3.",
               "A file that is read-only cannot be saved over; save the project under another name instead."},
              {}},
             {"Closing",
              {single
                   ? "Close Project in the File menu closes the open projects (in " + otherMode +
                         " it reads Close All Projects). Closing a changed project asks whether to save it "
                         "first; answer Cancel to keep it open."
                   : "Close All Projects in the File menu closes every open project, the last opened first. "
                     "Closing a changed project asks whether to save it first; answer Cancel to keep it "
                     "open."},
              {}},
             {"Where Tallowin keeps its files",
              {"Beside the program Tallowin keeps its settings (Tallowin.INI), this manual (Tallowin.DLL) "
               "and the "
               "folders Projects, Applications, Backups, Clipboard, SyncArea and Transfers, which it makes "
               "when "
               "they are missing. It unpacks the project it works on there too, so the program's folder must "
               "be "
               "one you can write to.",
               "Files handed to other programs (a note for the word processor, cell values for a "
               "spreadsheet, a "
               "stored document to look at) go to a private temporary folder that only you can read."},
              {}},
         }});

    // The same text in every configuration: no flag is read in this topic or in its three
    // sub-topics.
    topics.push_back(
        {"The support-ticket application",
         {"New Application starts from a ready-made project for an IT support desk: customers, their tickets "
          "and the work done on each. It shows what a project can do; change it or start your own.",
          "Open Tickets and Closed Tickets list each customer with their tickets, and below each ticket its "
          "work "
          "entries. Customers holds a note per customer with their references, and the Totals of the "
          "project."},
         {
             {"Computing the totals",
              {"Every work entry has a table of hours, rate and cost; the cost is the hours times the rate. "
               "A "
               "ticket adds up the hours and cost of its work entries, a customer those of their tickets, "
               "and the "
               "summary at the top of each ticket view those of the view. Totals in the Customers view adds "
               "up "
               "both views, and each customer there adds up their tickets of both views.",
               "The totals are empty in a new project: choose Run Table Computations on the tool bar, and "
               "every "
               "one of them is computed and written into the notes. Run it again after you change hours or "
               "rates."},
              {}},
             {"Status and priority",
              {"A ticket's Status and Priority cells offer their values in a list: put the caret into the "
               "cell "
               "and press Ctrl+L, double-click it, or type the first letter of a value. Enter takes the "
               "value, "
               "Escape puts the old one back."},
              {}},
             {"The report and the Startup View",
              {"Reports > Open Tickets by Cost lists the open tickets, the least costly first, one line each "
               "with "
               "its status, priority, date, hours and cost. Regenerate Startup View in the project's submenu "
               "of "
               "the Views menu lists the same tickets by the date they were opened."},
              {}},
         }});

    // The final {} leaves Views without sub-topics. Its third paragraph is chosen by single. The
    // single-project sentence lists what Project Options still does and ends by naming otherMode.
    // The other sentence adds the Apply, OK and Cancel rules of the options dialog.
    topics.push_back(
        {"Views",
         {"A view is a named outline of items. A project can have several views, for instance one per "
          "subject or "
          "one per stage of work. Open a view from the Views menu; Regenerate Startup View there makes the "
          "project's Startup View (see Reports).",
          "The Window menu cascades the windows, tiles them side by side or one above the other, and closes "
          "them "
          "all. Arrange Views on the tool bar arranges the open view windows.",
          single
              ? "Options > Project Options reorders the project's views and chooses which open with the "
                "project, "
                "which other projects open with it and the project's tools. Adding, renaming and removing "
                "views, and Customize Project in the Views menu, exist only in " +
                    otherMode + "."
              : "Options > Project Options, or Customize Project in the project's submenu of the Views menu, "
                "adds, renames, removes and reorders the project's views and chooses which open with the "
                "project, which other projects open with it and the project's tools. A page's change waits "
                "for "
                "its Apply; only OK writes the project, and Cancel gives the project back as it stood."},
         {}});

    // Four sub-topics, all fixed text, so this topic reads the same in both configurations.
    topics.push_back(
        {"Items and notes",
         {"Every line of the outline is an item. Its caption is the text in the outline; its note is the "
          "formatted text shown beside it."},
         {
             {"Adding and arranging items",
              {"Add an item before, after or below the selected one with the commands of the Items menu; "
               "rename "
               "it with Rename Item. Cut, copy and paste items, also into another view or another project; "
               "Clone "
               "makes a copy beside the item.",
               "Press Allow Drag & Drop on the tool bar to drag items within a window or into another "
               "window; "
               "with Shift held a drag between projects moves the items instead of copying them.",
               "Deleting an item deletes its branch. The item is gone from the file at the next save. Items "
               "can "
               "also be flagged, hidden and marked read-only from the Items menu."},
              {}},
             {"Writing notes",
              {"Type in the note beside the outline. The note keeps fonts, colours, paragraphs, bullets, "
               "tabs, "
               "pictures and tables. Your changes are kept when you select another item or leave the window.",
               "The Edit menu cuts, copies, pastes, undoes typing, finds, replaces and repeats the last "
               "find. "
               "Editor Bars chooses the tool bars above the note: Basic, Data Entry (writing styles), Cell "
               "Naming or None.",
               "A very large note is shown at once and laid out while the window goes on answering. A note "
               "the "
               "editor cannot lay out is not shown: the editor says so in its place, and the note stays in "
               "the "
               "project unchanged."},
              {}},
             {"Card mode",
              {"Change Orientation on the tool bar turns a view window into card mode: its items become "
               "lines "
               "above the note, with Prior, Next, New and Hide beside them. A view may add its own Drop, "
               "Confirm "
               "and Update buttons, which fill cells and move the item to another view."},
              {}},
             {"The word-processor window",
              {"The print commands gather notes into a document in the word-processor window, where it is "
               "edited, "
               "printed, previewed and saved as RTF, HTML or plain text, or handed to the word processor or "
               "the "
               "browser. Closing it with Yes to Save Changes puts each item's part back into that item; an "
               "item "
               "whose part cannot be told apart any more keeps its note, and the program says which."},
              {}},
         }});

    // The second paragraph depends on single. In single-project mode it ends with otherMode,
    // giving "The formula box, where a formula is typed, exists only in a build without
    // single-project mode." Otherwise it tells the reader how to fill both boxes. The paragraphs
    // before and after it are fixed.
    topics.push_back(
        {"Cells and formulas",
         {"A table in a note can compute. A table cell can carry a name and a formula, and Run Table "
          "Computations "
          "writes each formula's value into its cell.",
          single ? "In this configuration you name cells with the cell-name box of the Cell Naming bar, and "
                   "tables "
                   "compute the formulas their projects already hold, such as those of the support-ticket "
                   "application. The formula box, where a formula is typed, exists only in " +
                       otherMode + "."
                 : "Choose the Cell Naming bar, put the caret into a table cell, and give the cell a name in "
                   "the "
                   "cell-name box and a formula in the formula box beside it.",
          "Formulas use numbers, the operators + - * / ^ and the usual functions such as ABS, SQRT, SIN, LN "
          "and "
          "IF. A name stands for the sum of the cells of that name: in the same item (RATE), in the item and "
          "its "
          "branch (@RATE), in an item of that caption in the project (COST_PLAN.RATE), in the items of the "
          "view "
          "(@MYVIEW.RATE), and more. SUM, AVG, MAX, MIN and COUNT work on the cells of one item.",
          "Run Table Computations computes every cell that needs it, in every open project. A circular "
          "reference "
          "is shown as Error, and so is a formula that cannot be computed."},
         {
             {"Pick lists",
              {"A project can give a cell name a list of values. In such a cell, typing a letter, Ctrl+L or "
               "a "
               "click into the empty cell opens the list."},
              {}},
             {"Export to Spreadsheet",
              {"Export to Spreadsheet on the tool bar lists the items of the active view window by their "
               "named "
               "cells, one column per cell name, each value the sum of the item's cells of that name. Select "
               "shows the chosen item in the window; Export writes the table as a CSV file and opens it with "
               "the "
               "program your desktop uses for CSV files. Texts that a spreadsheet would take for formulas "
               "get an "
               "apostrophe in front."},
              {}},
         }});

    // The second paragraph is chosen by extra. Without a private build it collapses to "The
    // References page of view windows and the references database of the File menu exist only in a
    // private build."
    topics.push_back(
        {"References",
         {"An item can refer to folders, web addresses, stored documents and e-mail addresses. The selected "
          "item's references are listed under its note: double-click one, or choose Open, to open it. Select "
          "opens the list of the project's references, where references are added, edited, deleted and "
          "ticked "
          "for the item.",
          extra
              ? "The References page of a view window shows the item's references kind by kind with their "
                "descriptions; there they are opened, removed from the item and described. File > Show... > "
                "References Database lists the references of every open project and copies them from one "
                "project to another."
              : "The References page of view windows and the references database of the File menu exist only "
                "in " +
                    privateBuild + ".",
          "A stored document is kept inside the project itself, so it travels with the project file. Folders "
          "and web addresses that items of older projects keep as plain texts become references when the "
          "project is opened."},
         {}});

    // Only the middle paragraph depends on extra; the Search Views and Turbo Search paragraphs
    // around it are fixed.
    topics.push_back(
        {"Searching",
         {"Edit > Search Views looks for a text in item captions and note texts of the current view, the "
          "current project or all open projects, or, on its Find in Files page, in the names and contents of "
          "files under the folders you check. The search runs while you go on working; its results window "
          "lists the hits, which Open, a double click and Explore open. Closing the results window stops the "
          "search.",
          extra
              ? "In a private build the search also looks in the stored folder locations, file names and web "
                "addresses of the references."
              : "Searching the references as well exists only in " + privateBuild + ".",
          "Edit > Turbo Search (Ctrl+T) lists the items of the current view, the current project, one open "
          "project or all of them and narrows the list word by word as you type, matching the notes too "
          "unless "
          "Include Item Notes in Search is cleared. GO shows the selected item; Create View opens a window "
          "of "
          "the listed items."},
         {}});

    // Fixed text with no sub-topics. The Composition keys appear here verbatim (Scope=, KeyWords=,
    // OrderBy=), so they must match what a report definition actually holds.
    topics.push_back(
        {"Reports",
         {"File > Show... > Report Definitions keeps the project's reports. Each names in its Composition "
          "section where its items come from (Scope=<PROJECTS>, <PROJECT> or a view's name), the words they "
          "must contain (KeyWords=) and the named cells they are ordered by (OrderBy=).",
          "The Reports menu lists the reports and opens each as a card-mode window of the items that carry "
          "named "
          "cells in single-cell table rows. The Line Headings section of the project's Startup View "
          "Definition "
          "chooses the columns of the lines.",
          "File > Show... > Startup View Definition edits the project's own mappings, from which Regenerate "
          "Startup View (and the project option Apply Field Mappings on Startup) makes the maximised Startup "
          "View of the project's first view."},
         {}});

    // One fixed paragraph and no sub-topics.
    topics.push_back(
        {"Tools",
         {"Tools start other programs on the current item: the item's text or selected text is handed to the "
          "program in a temporary file. A project can carry its own tools, listed in the Tools menu, which "
          "Options > Application Options shows. A tool starts as a program with its arguments, never through "
          "a "
          "shell, and before a tool's command first runs, and again whenever it changes, Tallowin shows the "
          "whole command and asks."},
         {}});

    // Three fixed paragraphs and no sub-topics.
    topics.push_back(
        {"Printing",
         {"Print Item, Print Item Tree and Print All Items in View gather the notes of an item, its branch "
          "or the "
          "whole view (leaving out items marked Omit from Item Tree) into the word-processor window, where "
          "you "
          "print, preview or save them.",
          "Headers & Footers edits the page header and footer, when they print (every page, the first only, "
          "after the first, never), their page-number, date and time fields and the date and time formats.",
          "Printing needs a printer that the system can reach; Print to file writes a PDF."},
         {}});

    // Both branches of the inner conditional are string literals, so the conditional yields a
    // const char pointer. The std::string around it is what makes the + with the literal before it
    // compile, because two character pointers cannot be added. When extra is false, an empty
    // string is appended and the paragraph stays unchanged.
    topics.push_back(
        {"Options",
         {"Options > Application Options edits the start-up choices: a maximised window, reopening the last "
          "project, the clipboard organizer in the File menu and the Tools menu." +
              std::string(extra ? " In a private build it also keeps the local user name and the "
                                  "remote-processing connection."
                                : ""),
          "File > Show... > Default Font Selection sets the project's base font and can keep the project's "
          "fonts "
          "as the defaults of new projects. Help > About shows the version, the program file's date and the "
          "build switches."},
         {}});

    // The middle paragraph depends on extra. In a private build it names the tool-bar command;
    // otherwise it describes the command and says it exists only in privateBuild.
    topics.push_back(
        {"Distributed copies",
         {"A project can be handed out as copies for others to work on. When a copy comes back, opening it "
          "merges "
          "its changes into your local project: new items are added, newer versions of items replace older "
          "ones, and deletions are carried over.",
          extra ? "Process Updates on the tool bar merges the copy waiting in the download folder."
                : "Process Updates, which merges the copy waiting in the download folder, exists only in " +
                      privateBuild + ".",
          "Nothing is written until you save, so you can look at the merged project first."},
         {}});

    // Always thirteen topics with the same sub-topics and the same number of paragraphs each,
    // whatever the configuration. The switches change only which sentence fills a paragraph, never
    // how many there are.
    return topics;
}
