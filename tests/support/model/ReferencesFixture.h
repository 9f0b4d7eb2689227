#pragma once
// Two open projects with references, for the tests of the references database and of its window.
// Plan holds two web addresses, a folder, a stored document and an e-mail address; its item Task
// uses the first web address, the folder and the e-mail address. Home holds one web address. Both
// start unmodified; messages go to a scripted gateway and the current user is kUser.

#include "FakeWindows.h"
#include "OpenProjects.h"
#include "ReferenceRows.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "outline/Subdoc.h"
#include "projects/ComDoc.h"
#include "references/DataStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ReferencesFixture : public ::testing::Test
{
protected:
    // Keys of the rows.
    static inline const std::string kWebAlpha = "00000000000000000101";
    static inline const std::string kWebBeta = "00000000000000000102";
    static inline const std::string kFolder = "00000000000000000103";
    static inline const std::string kDocument = "00000000000000000104";
    static inline const std::string kEmail = "00000000000000000105";
    static inline const std::string kHomeWeb = "00000000000000000201";
    static inline const std::string kUser = "USER-3";

    ReferencesFixture()
    {
        FPlan.ProjectManager().SetFileName(FOpen.Dir.File("Plan.QPK"));
        FHome.ProjectManager().SetFileName(FOpen.Dir.File("Home.QPK"));
        AppendReferenceRow(FPlan, rkWebAddress, kWebBeta, "http://beta.example", "beta site");
        AppendReferenceRow(FPlan, rkWebAddress, kWebAlpha, "http://alpha.example", "Alpha site");
        AppendReferenceRow(FPlan, rkLocation, kFolder, "/srv/plans", "plans");
        AppendReferenceRow(FPlan, rkDocument, kDocument, "budget.ods", "budget");
        AppendReferenceRow(FPlan, rkEmail, kEmail, "team@example.org", "team");
        AppendReferenceRow(FHome, rkWebAddress, kHomeWeb, "http://home.example", "home site");
        FTask.WebAddresses.Add(kWebAlpha);
        FTask.LocAddresses.Add(kFolder);
        FTask.EmlAddresses.Add(kEmail);
        for (TComDoc* project : {&FPlan, &FHome})
            project->ProjectManager().SetModified(false);
    }

    static std::vector<std::string> Keys(const TSortedStrings& list) { return list.Strings(); }
    // Every reference table of both projects, kind by kind.
    std::vector<std::vector<TReferenceRow>> AllRows()
    {
        std::vector<std::vector<TReferenceRow>> rows;
        for (TComDoc* project : {&FPlan, &FHome})
            for (int kind = rkLocation; kind <= rkEmail; ++kind)
                rows.push_back(ReferenceRows(*project, kind));
        return rows;
    }

    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TFakeUserId FUser{kUser};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TOpenProjects FOpen;
    TComDoc& FPlan = FOpen.NewProject();
    TComDoc& FHome = FOpen.NewProject();
    TSubdoc& FTask = TOpenProjects::AddItem(FPlan, "Task");
};
