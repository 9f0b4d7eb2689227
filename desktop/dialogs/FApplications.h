#pragma once
// The template chooser: application templates, project files kept below the Applications folder,
// on three pages ("Corporate" and "Blanks" with fixed templates, "Custom" listing the folder's
// Custom/*.QPK files). A double-click on a template chooses it and closes the window; the caller
// gets the template's path relative to the Applications folder. User-interface thread only.

#include <QDialog>

#include <string>

class QListWidget;
class QTabWidget;

class TfmApplications : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "fmApplications";
    static constexpr const char* kCaption = "Applications";
    static constexpr const char* kHint = "Double-Click to Select an Application";
    static constexpr const char* kCorporatePage = "Corporate";
    static constexpr const char* kBlanksPage = "Blanks";
    static constexpr const char* kCustomPage = "Custom";
    static constexpr const char* kCustomFolder = "Custom";
    static constexpr const char* kTemplateMask = "*.QPK";
    static constexpr const char* kTemplateExtension = ".QPK";

    // Fills the Custom page from the Applications folder's "Custom" folder, which is made first
    // (with any missing parent) when it does not exist. The Corporate page is the active one.
    explicit TfmApplications(const std::string& applicationsFolder, QWidget* parent = nullptr);

    QTabWidget* Pages() const { return FPages; }
    // The list of a page (0 Corporate, 1 Blanks, 2 Custom).
    QListWidget* List(int page) const;
    // The chosen template's path relative to the Applications folder: the page's caption, "/",
    // the template's file name. "" until a template was chosen.
    const std::string& ChosenPath() const { return FChosenPath; }

    // A double-click on a page's list (or Enter on it): clears the choice, chooses the list's
    // selected template when it has one, and closes the window.
    void ListDblClick(QListWidget* list);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListWidget* AddPage(const char* caption, const char* name);
    void FillCustomPage(const std::string& applicationsFolder);

    QTabWidget* FPages;
    std::string FChosenPath;
};

// Shows the template chooser over the Applications folder (through the dialog runner) and returns
// the chosen template's path relative to that folder, or "" when the window was closed without a
// choice.
std::string ChooseTemplate(const std::string& applicationsFolder, QWidget* parent = nullptr);
