/*
 * Tests a view's derived keys and names, how it clears its isolated switch when its list is empty,
 * and how it finds, shows and opens its window through a fake main window. It also tests how
 * creation parameters copy themselves and read their bracketed sections. The fixture puts the fake
 * main window in place before it builds a project with one view named Tasks, so every window
 * lookup searches only the fake's list.
 */
#include "FakeWindows.h"
#include "ModelProject.h"
#include "Seam.h"
#include "outline/CreationParameters.h"

#include <gtest/gtest.h>

namespace
{

class ViewTest : public ::testing::Test
{
protected:
    TFakeMainWindow FMain;
    // Declared after FMain because members are built in declaration order and the guard is handed
    // FMain's address.
    TSeamGuard<TMainWindowPort> FMainGuard{&FMain, InstallMainWindow};
    TModelProject FProject;
    // Declared after FProject, since it binds to a view that FProject creates and owns.
    TView& FView = FProject.AddView("Tasks");
};

TEST_F(ViewTest, KeysAndNames)
{
    FProject.Project().ProjHdrSK1 = "P";
    FView.ViewHdrSK3 = "V";
    FView.ShortId = "two words here";
    // The key joins the project's key and the view's key, so "P" and "V" give "PV"; the window and
    // menu-item names put "cf" and "mi" in front of it.
    EXPECT_EQ(FView.ViewKey(), "PV");
    EXPECT_EQ(FView.WindowName(), "cfPV");
    EXPECT_EQ(FView.MenuItemName(), "miPV");
    EXPECT_EQ(FView.ShortIdText(), "two_words_here");

    FProject.Project().ProjHdrSK1.clear();
    FView.ViewHdrSK3.clear();
    // With both keys cleared, the key is a 20-character stamp made on each call, so two calls give
    // different keys.
    const std::string first = FView.ViewKey();
    EXPECT_EQ(first.size(), 20u);
    EXPECT_NE(FView.ViewKey(), first) << "a time-stamp key, new on every call";
}

TEST_F(ViewTest, AnIsolatedOrMappedListThatBecameEmptyClearsItsSwitch)
{
    FView.Isolated = true;
    // The view has no items yet, so IsIsolated reports false and also resets the stored switch,
    // which the next line checks.
    EXPECT_FALSE(FView.IsIsolated());
    EXPECT_FALSE(FView.Isolated);
    TSubdoc& item = FProject.AddItem(FView, "One");
    FView.FieldMappedRoots.push_back(&item);
    FView.FieldMapped = true;
    EXPECT_TRUE(FView.IsFieldMapped());
}

TEST_F(ViewTest, FindsTheLastWindowOfItsBaseViewAndBringsItToTheFront)
{
    TView& other = FProject.AddView("Other");
    EXPECT_EQ(FView.FindViewWindow(), nullptr);
    EXPECT_FALSE(FView.HasWindow());
    EXPECT_EQ(FView.ShowViewWindow(), nullptr);
    TFakeViewWindow& first = FMain.AddWindow();
    TFakeViewWindow& second = FMain.AddWindow();
    TFakeViewWindow& third = FMain.AddWindow();
    first.BaseView = second.BaseView = &FView;
    third.BaseView = &other;
    second.Minimised = true;
    // The search returns the later of the two windows showing FView in the main window's list, and
    // it skips third, which shows the other view.
    EXPECT_EQ(FView.FindViewWindow(), &second);
    EXPECT_EQ(FView.ShowViewWindow(), &second);
    EXPECT_FALSE(second.Minimised);
    EXPECT_EQ(other.FindViewWindow(), &third);
}

TEST_F(ViewTest, OpenViewWindowMakesAWindowOfTheWholeViewWithANodeSelected)
{
    TSubdoc& root = FProject.AddItem(FView, "Root");
    FProject.AddItem(FView, "Child", &root);
    FView.Parameters.Top = 40;
    TViewWindowPort* window = FView.OpenViewWindow(FMain);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(FMain.Windows.size(), 1u);
    const TCreationParameters& made = window->Parameters();
    EXPECT_EQ(made.Caption, " - Tasks") << "the title of a project without a file manager is empty";
    TOutline& outline = window->Outline();
    ASSERT_EQ(outline.ChildCount(0), 1);
    // The child sits under the root, so level 0 holds one node, and that node is the selection.
    EXPECT_EQ(outline.Selected(), outline.Child(0, 0)) << "the top node is selected";
    EXPECT_TRUE(made.BaseView && made.WithChildren && made.InViewsMenu);
    EXPECT_EQ(made.Top, 0) << "a window of a view starts from fresh parameters";

    // A window that carries the view's window name is brought back instead of a new one.
    FMain.Windows[0]->Name = FView.WindowName();
    FMain.Windows[0]->Minimised = true;
    EXPECT_EQ(FView.OpenViewWindow(FMain), window);
    EXPECT_EQ(FMain.Windows.size(), 1u);
    EXPECT_FALSE(FMain.Windows[0]->Minimised);

    // So is a window without the name that shows the view: one view never gets two windows.
    FMain.Windows[0]->Name.clear();
    FMain.Windows[0]->BaseView = &FView;
    EXPECT_EQ(FView.OpenViewWindow(FMain), window);
    EXPECT_EQ(FMain.Windows.size(), 1u);
}

TEST(CreationParametersTest, AssignCopiesEverythingAndNilChangesNothing)
{
    TCreationParameters source;
    source.Caption = "Caption";
    source.Top = 3;
    source.CardView = true;
    source.WindowState = 2;
    source.Sections = {"{ Line Headings }", "Due=Due date", "{ Composition }", "Scope=All"};
    TCreationParameters target;
    target.Assign(&source);
    EXPECT_EQ(target.Caption, "Caption");
    EXPECT_EQ(target.Top, 3);
    EXPECT_TRUE(target.CardView);
    EXPECT_EQ(target.WindowState, 2);
    EXPECT_EQ(target.Sections, source.Sections);
    // A null source leaves every field as it was.
    target.Assign(nullptr);
    EXPECT_EQ(target.Caption, "Caption");

    // Sections are looked up without their braces; a missing one counts 0, gives the fallback
    // value and leaves the output lines untouched.
    EXPECT_EQ(target.SectionCount("Line Headings"), 1);
    EXPECT_EQ(target.SectionCount("Missing"), 0);
    EXPECT_EQ(target.GetValue("Composition", "Scope", "x"), "All");
    EXPECT_EQ(target.GetValue("Missing", "Scope", "fallback"), "fallback");
    TStringLines lines = {"untouched"};
    target.GetSection("Missing", lines);
    EXPECT_EQ(lines, TStringLines{"untouched"});
}

} // namespace
