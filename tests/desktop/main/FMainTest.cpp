/*
 * Tests the main window against in-memory profile files and a fixed program path, so every window
 * reads its settings from a known place. The fixture installs both in SetUp and puts the earlier
 * ones back in TearDown, so later tests see the previous files again. One test walks a table of
 * settings texts through a freshly built window to find which values of MaximizeOnStartup maximise
 * it. The other checks the title, the client area and where the program's INI file is looked for.
 */
#include "main/FMain.h"

#include "IniFile.h"
#include "ProgramFile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>

namespace
{

class MainWindowTest : public ::testing::Test
{
protected:
    // The in-memory file map that the windows read; each case below refills it.
    TMemoryProfileFiles Files;
    TProfileFiles* FPreviousFiles = nullptr;
    std::string FPreviousProgram;

    void SetUp() override
    {
        // Keeps whatever files were installed before, so TearDown can restore them.
        FPreviousFiles = InstallProfileFiles(&Files);
        FPreviousProgram = OverrideProgramFilePath("/opt/tallowin/Tallowin");
        QApplication::setApplicationName("Tallowin II");
    }
    void TearDown() override
    {
        InstallProfileFiles(FPreviousFiles);
        OverrideProgramFilePath(FPreviousProgram);
    }
};

TEST_F(MainWindowTest, MaximisesOnlyOnTheExactTextYes)
{
    struct TCase {
        const char* File; // "" = no settings file
        bool Maximised;
    } cases[] = {
        {"", false},
        {"[Application]\nMaximizeOnStartup=YES\n", true},
        {"[application]\nmaximizeonstartup=YES\n", true}, // names ignore case, the value does not
        {"[Application]\nMaximizeOnStartup=yes\n", false},
        {"[Application]\nMaximizeOnStartup=Y\n", false},
        {"[Application]\nMaximizeOnStartup=NO\n", false},
        {"[Application]\nMaximizeOnStartup= YES\n", false}, // a blank before it
        {"[Application]\nMaximizeOnStartup=YES \n", false},
        {"[Application]\nMaximizeOnStartup=\"YES\"\n", false},
        {"[Application]\r\nMaximizeOnStartup=YES\r\n", true},
        {"[Application]\nMaximizeOnStartup=YES", true},
    };
    // Each case starts from an empty file map, so nothing from an earlier case can maximise the
    // window.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        Files.Files.clear();
        // An empty text stands for "no settings file", so the map stays empty and the window must
        // not be maximised.
        if (*c.File)
            Files.Files["/opt/tallowin/Tallowin.INI"] = c.File;
        // A fresh window for each case, so the settings present when it is built are the ones that
        // decide.
        TfmMain window;
        EXPECT_EQ(window.isMaximized(), c.Maximised);
    }
}

TEST_F(MainWindowTest, TitleAndClientArea)
{
    TfmMain window;
    EXPECT_EQ(window.windowTitle(), "Tallowin II");
    EXPECT_EQ(window.centralWidget(), window.ClientArea());
    EXPECT_NE(window.ClientArea(), nullptr);
    EXPECT_FALSE(window.ProjectLoadedAtStart);
    // The INI path is the overridden program path with ".INI" appended, for example
    // /opt/tallowin/Tallowin.INI.
    EXPECT_EQ(TfmMain::ProgramIniPath(), "/opt/tallowin/Tallowin.INI");
}

} // namespace
