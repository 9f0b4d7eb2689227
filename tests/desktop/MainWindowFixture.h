#pragma once
// The program's main window over a list of projects, where the window tests start: a private work
// folder, a scripted gateway, the user "ME", the settings, locations, table definitions and start-up
// record the list borrows, and the main window installed as the program's. A test class sets what
// it needs of the settings or the record in its constructor, then calls OpenMainWindow. The windows
// are closed and the projects freed whatever the test did; a test class whose own members the
// windows use (a cell set, a seam) calls CloseMainWindow in its destructor, before they go.

#include "main/FMain.h"
#include "FakeWindows.h"
#include "QZip.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "UExceptions.h"
#include "ULocations.h"
#include "UProjectSchema.h"
#include "UStartupRecord.h"
#include "USystemParameters.h"
#include "UTableSet.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QSize>

#include <memory>
#include <string>

class TVersionInformation;

class TMainWindowFixture : public ::testing::Test
{
protected:
    TMainWindowFixture()
    {
        FLocations.CheckDirectories();
        DefineProjectTables(FTableSet);
    }
    ~TMainWindowFixture() override { CloseMainWindow(); }

    struct TWindowOptions {
        QSize Size{1000, 700};
        bool Show = true;
        // The project files' folders and names, for tests that open and store projects.
        bool ProjectFiles = false;
        TVersionInformation* Version = nullptr;
    };
    // Makes the list of projects and the main window over it, installed as the program's.
    void OpenMainWindow(const TWindowOptions& options)
    {
        FDocs = std::make_unique<TMultiDoc>(&FSettings, true, FRecord, &FLog, &FTableSet, &FLocations,
                                            options.Version, nullptr);
        if (options.ProjectFiles)
            QZip::DefineProjectFiles(FDocs->ProjectDefn(), FLocations, false);
        FMain = std::make_unique<TfmMain>();
        FMain->Attach(FDocs.get());
        FPreviousMain = InstallMainWindow(FMain.get());
        if (options.Show) {
            FMain->resize(options.Size);
            FMain->show();
        }
    }
    void OpenMainWindow() { OpenMainWindow(TWindowOptions{}); }
    // Closes the view windows and the main window and frees the projects; once.
    void CloseMainWindow()
    {
        if (FMain) {
            FMain->ClientArea()->closeAllSubWindows();
            QApplication::processEvents();
            InstallMainWindow(FPreviousMain);
            FMain->Attach(nullptr);
            FMain.reset();
        }
        if (FDocs) {
            FDocs->FreeAll();
            FDocs.reset();
        }
    }

    // A new, empty project named "Projects/<title>.QPK" in the work folder, last in the list.
    TComDoc* NewProject(const std::string& title)
    {
        TComDoc* doc = FDocs->NewDocument();
        doc->ProjectManager().NewProject();
        doc->ProjectManager().SetFileName(FDir.File("Projects/" + title + ".QPK"));
        return doc;
    }
    // A new view of the project with the name and a key of its own.
    static TView* AddView(TComDoc& doc, const std::string& name)
    {
        TView* view = doc.ViewSet().AddView();
        view->LongId = name;
        view->ViewHdrSK3 = NewSerialKey();
        return view;
    }

    TTempDir FDir;
    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TFakeUserId FUser{"ME"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TExceptionSet FLog;
    TSystemParameterSet FSettings{"/nonexistent/settings.INI"};
    TStandardLocations FLocations{FDir.Path(), FDir.Path(), &FLog};
    TTableSet FTableSet{"td", nullptr};
    TStartupRecord FRecord;
    std::unique_ptr<TMultiDoc> FDocs;
    std::unique_ptr<TfmMain> FMain;
    TMainWindowPort* FPreviousMain = nullptr;
};
