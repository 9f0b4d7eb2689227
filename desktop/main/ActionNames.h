#pragma once
// The object names of the main window's commands: one QAction per menu item, menu and tool
// button, found by these names wherever the program looks a command up (the command-state table
// among them).
//
// Tool buttons keep their component names (sbSave, bbPrint, ExitBtn, ...). A menu item or menu is
// named "mi" followed by its caption: the accelerator "&" and every character that is not an ASCII
// letter or digit are dropped, and the words (separated by spaces) are joined, each with its first
// letter upper-cased:
//   "&Open Project" -> miOpenProject      "Save Project &As..." -> miSaveProjectAs
//   "&Headers && Footers" -> miHeadersFooters   "&Un-do Typing" -> miUndoTyping
// A menu's name belongs on its QMenu or on its menuAction(); a lookup accepts either.
// A menu item and its tool button are two actions with two names.

#include <string>
#include <string_view>

namespace ActionNames
{
// The name of a menu item or menu with this caption, by the rule above.
std::string MenuItemName(std::string_view caption);

// --- menus ----------------------------------------------------------------------------------------
inline constexpr const char* miFile = "miFile";       // "&File"
inline constexpr const char* miEdit = "miEdit";       // "&Edit"
inline constexpr const char* miViews = "miViews";     // "&Views"
inline constexpr const char* miItems = "miItems";     // "&Items"
inline constexpr const char* miReports = "miReports"; // "&Reports"
inline constexpr const char* miTools = "miTools";     // "&Tools"
inline constexpr const char* miDebug = "miDebug";     // "&Debug"
inline constexpr const char* miOptions = "miOptions"; // "&Options"
inline constexpr const char* miWindow = "miWindow";   // "&Window"
inline constexpr const char* miHelp = "miHelp";       // "&Help"

// --- File ------------------------------------------------------------------------------------------
inline constexpr const char* miNew = "miNew";                                 // "&New" (submenu)
inline constexpr const char* miApplication = "miApplication";                 // "&Application"
inline constexpr const char* miProject = "miProject";                         // "&Project"
inline constexpr const char* miOpenProject = "miOpenProject";                 // "&Open Project"
inline constexpr const char* miSaveProject = "miSaveProject";                 // "&Save Project"
inline constexpr const char* miSaveProjectAs = "miSaveProjectAs";             // "Save Project &As..."
inline constexpr const char* miCloseAllProjects = "miCloseAllProjects";       // "Cl&ose All Projects"
inline constexpr const char* miClipboardOrganizer = "miClipboardOrganizer";   // "Clipboard Or&ganizer"
inline constexpr const char* miPrint = "miPrint";                             // "&Print..." (submenu)
inline constexpr const char* miPrintItem = "miPrintItem";                     // "Print &Item"
inline constexpr const char* miPrintItemTree = "miPrintItemTree";             // "Print Item &Tree"
inline constexpr const char* miPrintAllItemsInView = "miPrintAllItemsInView"; // "Print All Items in &View"
inline constexpr const char* miShow = "miShow";                               // "&Show..." (submenu)
inline constexpr const char* miStartupViewDefinition = "miStartupViewDefinition"; // "Startup View Definition"
inline constexpr const char* miReportDefinitions = "miReportDefinitions";         // "&Report Definitions"
inline constexpr const char* miHeadersFooters = "miHeadersFooters";               // "&Headers && Footers"
inline constexpr const char* miPrinterSetup = "miPrinterSetup";                   // "&Printer Setup"
inline constexpr const char* miDefaultFontSelection = "miDefaultFontSelection";   // "Default &Font Selection"
inline constexpr const char* miReferencesDatabase = "miReferencesDatabase";       // "References &Database..."
inline constexpr const char* miNetwork = "miNetwork";                             // "&Network"
inline constexpr const char* miInternet = "miInternet";                           // "&Internet"
inline constexpr const char* miStoredDocuments = "miStoredDocuments";             // "&Stored Documents"
inline constexpr const char* miEmailAddresses = "miEmailAddresses";               // "&Email Addresses"
inline constexpr const char* miAllReferences = "miAllReferences";                 // "&All References"
inline constexpr const char* miExit = "miExit";                                   // "E&xit"

// --- Edit ------------------------------------------------------------------------------------------
inline constexpr const char* miCut = "miCut";                       // "Cu&t"
inline constexpr const char* miCopy = "miCopy";                     // "&Copy"
inline constexpr const char* miPaste = "miPaste";                   // "&Paste"
inline constexpr const char* miClone = "miClone";                   // "Cl&one"
inline constexpr const char* miUndoTyping = "miUndoTyping";         // "&Un-do Typing"
inline constexpr const char* miFind = "miFind";                     // "&Find"
inline constexpr const char* miReplace = "miReplace";               // "&Replace"
inline constexpr const char* miRepeatLastFind = "miRepeatLastFind"; // "Repeat &Last Find"
inline constexpr const char* miEditorBars = "miEditorBars";         // "Editor &Bars" (submenu)
inline constexpr const char* miBasic = "miBasic";                   // "&Basic"
inline constexpr const char* miDataEntry = "miDataEntry";           // "&Data Entry"
inline constexpr const char* miCellNaming = "miCellNaming";         // "&Cell Naming"
inline constexpr const char* miNone = "miNone";                     // "&None"
inline constexpr const char* miSearchViews = "miSearchViews";       // "&Search Views"
inline constexpr const char* miTurboSearch = "miTurboSearch";       // "&Turbo Search"

// --- Tools, Debug, Options -------------------------------------------------------------------------
inline constexpr const char* miCustomizeTools = "miCustomizeTools";         // "Customize Tools"
inline constexpr const char* miExceptionLog = "miExceptionLog";             // "E&xception Log"
inline constexpr const char* miTableEditors = "miTableEditors";             // "&Table Editors"
inline constexpr const char* miScrubFormatting = "miScrubFormatting";       // "Scru&b Formatting"
inline constexpr const char* miRemovePageBreaks = "miRemovePageBreaks";     // "&Remove Page Breaks"
inline constexpr const char* miSystemParameters = "miSystemParameters";     // "System &Parameters"
inline constexpr const char* miProjectOptions = "miProjectOptions";         // "&Project Options"
inline constexpr const char* miApplicationOptions = "miApplicationOptions"; // "&Application Options"

// --- Window ----------------------------------------------------------------------------------------
inline constexpr const char* miCascade = "miCascade";                   // "&Cascade"
inline constexpr const char* miTileHorizontally = "miTileHorizontally"; // "Tile &Horizontally"
inline constexpr const char* miTileVertically = "miTileVertically";     // "Tile &Vertically"
inline constexpr const char* miLineUpIcons = "miLineUpIcons";           // "&Line Up Icons"
inline constexpr const char* miArrangeViews = "miArrangeViews";         // "A&rrange Views"
inline constexpr const char* miCloseAllWindows = "miCloseAllWindows";   // "Cl&ose All Windows"

// --- Help ------------------------------------------------------------------------------------------
inline constexpr const char* miContents = "miContents";             // "&Contents"
inline constexpr const char* miSearchContents = "miSearchContents"; // "&Search Contents..."
inline constexpr const char* miVideoClips = "miVideoClips";         // "&Video Clips"
inline constexpr const char* miAbout = "miAbout";                   // "&About..."

// --- tool bar, left to right -----------------------------------------------------------------------
inline constexpr const char* sbNewDefaultProject = "sbNewDefaultProject"; // "New Application|"
inline constexpr const char* bbNew = "bbNew";                             // "New Project|"
inline constexpr const char* bbOpen = "bbOpen";                           // "Open Project|"
inline constexpr const char* sbCloseView = "sbCloseView";                 // "Close View|"
inline constexpr const char* sbCloseProject = "sbCloseProject";           // "Close Current Project|"
inline constexpr const char* sbCloseAllProjects = "sbCloseAllProjects";   // "Close All Projects|"
inline constexpr const char* sbSave = "sbSave";                           // "Save Project|"
inline constexpr const char* sbCutItem = "sbCutItem";                     // "Cut|"
inline constexpr const char* sbCopyItem = "sbCopyItem";                   // "Copy|"
inline constexpr const char* sbPasteItem = "sbPasteItem";                 // "Paste|"
inline constexpr const char* sbCloneItem = "sbCloneItem";                 // "Clone|"
inline constexpr const char* sbBasicEntry = "sbBasicEntry";               // "Edit Text|"
inline constexpr const char* sbCellNaming = "sbCellNaming";       // "Edit Text & Prepare Table Computations|"
inline constexpr const char* sbDataEntry = "sbDataEntry";         // "Edit Text & Writing Styles|"
inline constexpr const char* sbIsolate = "sbIsolate";             // "Isolate Item Tree|"
inline constexpr const char* sbCardView = "sbCardView";           // "Change Orientation|"
inline constexpr const char* bbRearrange = "bbRearrange";         // "Allow Drag & Drop|"
inline constexpr const char* sbOrganizeViews = "sbOrganizeViews"; // "Arrange Views|"
inline constexpr const char* sbCalculate = "sbCalculate";         // "Run Table Computations|"
inline constexpr const char* sbRefreshView = "sbRefreshView";     // "Commit Changes to All Views|"
inline constexpr const char* sbCellView = "sbCellView";           // "Export to Spreadsheet|"
inline constexpr const char* sbTurboSearch = "sbTurboSearch";     // "Turbo Search|"
inline constexpr const char* sbSearchViews = "sbSearchViews";     // "Search Views|"
inline constexpr const char* bbPrint = "bbPrint";                 // "Print Item|"
inline constexpr const char* sbAudit = "sbAudit";                 // "Print Item Tree|"
inline constexpr const char* sbItemProperties = "sbItemProperties"; // "Rename Item|"
inline constexpr const char* bbLibrary = "bbLibrary";               // "Open References Database|"
inline constexpr const char* sbOptions = "sbOptions";               // "Project Options|"
inline constexpr const char* ExitBtn = "ExitBtn";                   // "Exit Application|"
inline constexpr const char* sbDownload = "sbDownload";             // "Process Updates|"
} // namespace ActionNames
