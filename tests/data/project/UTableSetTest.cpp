/*
 * Checks the project schema built by DefineProjectTables against a hand-written table list,
 * rendering every field and index definition in a compact notation and comparing the lists in
 * order, so any added, dropped, reordered or retyped entry shows up as a diff. Further tests
 * confirm that every index names an existing field with letter case ignored, that CreateItem still
 * creates items whose names lack the set's prefix but writes a debug text for each, and that
 * RegisterDataSets adds one run-time setting per table that Save leaves out of the file. The
 * fixture routes debug output into a recorder for these checks.
 */
#include "UTableSet.h"

#include "UProjectSchema.h"
#include "USystemParameters.h"

#include "TempDir.h"

#include "DebugOutput.h"
#include "Seam.h"
#include "RecordingDebugOutput.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{

// The expected schema, one table per entry. Fields: "name type" with S<size>, M, I or B
// and a trailing "*" for required. Indexes: "name fields options" with options
// "primary", "ci" or "-".
struct TExpectedTable {
    // Table name without the set's "td" prefix, which the comparison prepends.
    const char* Name;
    // In definition order; position matters because the list is compared whole.
    std::vector<const char*> Fields;
    std::vector<const char*> Indexes;
};

const std::vector<TExpectedTable>& ExpectedSchema()
{
    // Built once on the first call; later calls return the same vector.
    static const std::vector<TExpectedTable> schema = {
        {"ProjView",
         {"ProjHdrSK1 S20*",
          "ProjHdrSK2 S20*",
          "ProjHdrSK3 S20*",
          "ProjHdrSK4 S20",
          "ProjHdrSK5 S20",
          "ProjHdrSK6 S20",
          "Header M",
          "Footer M",
          "PageFonts M",
          "PageMode S20",
          "Defaults M",
          "ToolList M",
          "Configuration S20",
          "AffiliatedProjects M",
          "ViewOpeningOrder M",
          "Usernames M",
          "Mappings M",
          "MaximizeOnOpening S1",
          "OrganizeOnOpening S1",
          "IncludeInDistProc S1",
          "InternalId S128"},
         {"ProjHdrSK1 ProjHdrSK1 ci", "ProjHdrSK2 ProjHdrSK2 ci", "ProjHdrSK3 ProjHdrSK3 primary",
          "ProjHdrSK4 ProjHdrSK4 ci"}},
        {"NoteView",
         {"ViewHdrSK1 S20*", "ViewHdrSK2 S20*", "ViewHdrSK3 S20*", "ViewHdrSK4 S20", "ViewHdrSK5 S20",
          "ViewHdrSK6 S20", "ViewIndex I*", "ShortID S12*", "LongID S36", "AutoOpen B", "Selected B",
          "DatedCaption B", "Location S48"},
         {"ViewSK1 ViewHdrSK1 ci", "ViewSK2 ViewHdrSK2 ci", "ViewSK3 ViewHdrSK3 primary",
          "ViewSK4 ViewHdrSk4 ci", "ViewIndex ViewIndex -"}},
        {"NoteHdr",
         {"NoteHdrSK1 S20*", "NoteHdrSK2 S20*", "NoteHdrSK3 S20*",    "NoteHdrSK4 S20",   "NoteHdrSK5 S20",
          "NoteHdrSK6 S20",  "ViewHdrSK1 S20",  "ViewHdrSK3 S20",     "Parent_SK3 S20",   "ChildIndex I",
          "TreeIndex I",     "TreeLevel I",     "TreeText S100",      "Descriptor S100",  "Location S100",
          "LocInclude S100", "LocExclude S100", "LocSubdirs S10",     "LocLocking S10",   "PageBreak S1",
          "AutoTrim S1",     "NoAudit S1",      "NoSearch S1",        "Landscape S1",     "ReadOnly S1",
          "Header S1",       "PivotPoint S1",   "IncludeAllCells S1", "UseAsTemplate S1", "RichText M",
          "CellValues M",    "LocAddresses M",  "WebAddresses M",     "DocAddresses M",   "EmlAddresses M"},
         {"NoteHdrSK1 NoteHdrSK1 ci", "NoteHdrSK2 NoteHdrSK2 ci", "NoteHdrSK3 NoteHdrSK3 primary",
          "NoteHdrSK4 NoteHdrSK4 ci", "ViewHdrSK1 ViewHdrSK1 ci", "ViewHdrSK3 ViewHdrSK3 ci"}},
        {"NoteIndx",
         {"NoteHdrSK1 S20*", "NoteHdrSK2 S20*", "NoteHdrSK3 S20*", "NoteHdrSK4 S20", "NoteHdrSK5 S20",
          "NoteHdrSK6 S20", "ViewHdrSK1 S20", "ViewHdrSK3 S20", "Parent_SK3 S20", "ChildIndex I",
          "TreeIndex I", "TreeLevel I"},
         {"NoteHdrSK1 NoteHdrSK1 ci", "NoteHdrSK2 NoteHdrSK2 ci", "NoteHdrSK3 NoteHdrSK3 primary",
          "NoteHdrSK4 NoteHdrSK4 ci", "ViewHdrSK1 ViewHdrSK1 ci", "ViewHdrSK3 ViewHdrSK3 ci"}},
        {"NoteDocs",
         {"NoteDocSK1 S20*", "NoteDocSK2 S20*", "NoteDocSK3 S20*", "NoteDocSK4 S20", "NoteDocSK5 S20",
          "NoteDocSK6 S20", "TBD S1", "Descriptor S32", "KeyWords M", "Note1 M", "Note2 M", "Filename S100",
          "Fileblob M"},
         {"NoteDocSK1 NoteDocSK1 ci", "NoteDocSK2 NoteDocSK2 ci", "NoteDocSK3 NoteDocSK3 primary",
          "NoteDocSK4 NoteDocSK4 ci", "Filename Filename ci"}},
        {"NoteLocs",
         {"NoteLocSK1 S20*", "NoteLocSK2 S20*", "NoteLocSK3 S20*", "NoteLocSK4 S20", "NoteLocSK5 S20",
          "NoteLocSK6 S20", "TBD S1", "Descriptor S32", "KeyWords M", "Note1 M", "Note2 M", "Location S100",
          "Mask S32", "Exclusions S32"},
         {"NoteLocSK1 NoteLocSK1 ci", "NoteLocSK2 NoteLocSK2 ci", "NoteLocSK3 NoteLocSK3 primary",
          "NoteLocSK4 NoteLocSK4 ci", "Location Location ci"}},
        {"NoteWebs",
         {"NoteWebSK1 S20*", "NoteWebSK2 S20*", "NoteWebSK3 S20*", "NoteWebSK4 S20", "NoteWebSK5 S20",
          "NoteWebSK6 S20", "TBD S1", "Descriptor S32", "KeyWords M", "Note1 M", "Note2 M",
          "WebAddress S100"},
         {"NoteWebSK1 NoteWebSK1 ci", "NoteWebSK2 NoteWebSK2 ci", "NoteWebSK3 NoteWebSK3 primary",
          "NoteWebSK4 NoteWebSK4 ci", "WebAddress WebAddress ci"}},
        {"NoteEmls",
         {"NoteEmlSK1 S20*", "NoteEmlSK2 S20*", "NoteEmlSK3 S20*", "NoteEmlSK4 S20", "NoteEmlSK5 S20",
          "NoteEmlSK6 S20", "TBD S1", "Descriptor S32", "KeyWords M", "Note1 M", "Note2 M",
          "EmlAddress S100"},
         {"NoteEmlSK1 NoteEmlSK1 ci", "NoteEmlSK2 NoteEmlSK2 ci", "NoteEmlSK3 NoteEmlSK3 primary",
          "NoteEmlSK4 NoteEmlSK4 ci", "EmlAddress EmlAddress ci"}},
        {"Controls",
         {"SK1 S20*", "SK2 S20*", "SK3 S20*", "SK4 S20", "SK5 S20", "SK6 S20", "ControlClient S12",
          "ControlSK3 S20", "ControlStatus S10"},
         {"SK1 SK1 ci", "SK2 SK2 ci", "SK3 SK3 primary", "SK4 SK4 ci", "ControlClient ControlClient ci"}},
        {"Reports",
         {"ReportSK1 S20*", "ReportSK2 S20*", "ReportSK3 S20*", "ReportSK4 S20", "ReportSK5 S20",
          "ReportSK6 S20", "Title S128", "Mappings M"},
         {"ReportSK1 ReportSK1 ci", "ReportSK2 ReportSK2 ci", "ReportSK3 ReportSK3 primary",
          "ReportSK4 ReportSK4 ci", "Title Title ci"}},
    };
    return schema;
}

// A definition written back in the expected notation.
std::string Describe(const TFieldDef& field)
{
    // Example: a required string field of size 20 named ProjHdrSK1 becomes "ProjHdrSK1 S20*"; a
    // memo, integer or boolean with a nonzero size gets a "?size" marker so the mismatch is
    // visible in the diff.
    std::string type;
    switch (field.DataType) {
    case ftString:
        type = "S" + std::to_string(field.Size);
        break;
    case ftMemo:
        type = field.Size == 0 ? "M" : "M?size" + std::to_string(field.Size);
        break;
    case ftInteger:
        type = field.Size == 0 ? "I" : "I?size";
        break;
    case ftBoolean:
        type = field.Size == 0 ? "B" : "B?size";
        break;
    default:
        // Any other type is written as its numeric code, which never matches the expected
        // notation.
        type = "type" + std::to_string(field.DataType);
    }
    return field.Name + " " + type + (field.Required ? "*" : "");
}

std::string Describe(const TIndexDef& index)
{
    std::string options;
    // Options are compared for equality, so a value combining flags falls through to the numeric
    // "options" form instead of "primary" or "ci".
    if (index.Options == ixPrimary)
        options = "primary";
    else if (index.Options == ixCaseInsensitive)
        options = "ci";
    else if (index.Options == 0)
        options = "-";
    else
        options = "options" + std::to_string(index.Options);
    return index.Name + " " + index.Fields + " " + options;
}

class UTableSetTest : public ::testing::Test
{
protected:
    TRecordingDebugOutput FDebug;
    TSeamGuard<TDebugOutput> FGuard{&FDebug, InstallDebugOutput};
};

TEST_F(UTableSetTest, ProjectSchemaMatchesFieldByFieldAndIndexByIndex)
{
    TTableSet set("td", nullptr);
    DefineProjectTables(set);
    const auto& expected = ExpectedSchema();
    // Asserted rather than expected, since the loop indexes expected by the set's count.
    ASSERT_EQ(set.Count(), static_cast<int>(expected.size()));
    for (int t = 0; t < set.Count(); ++t) {
        const TExpectedTable& table = expected[static_cast<std::size_t>(t)];
        const TTableDef& def = set.GetItem(t);
        SCOPED_TRACE(table.Name);
        // Each created table name is the prefix given to the set followed by the expected name,
        // e.g. "td" + "ProjView" = "tdProjView".
        EXPECT_EQ(def.Name(), std::string("td") + table.Name);
        // Names() lists the tables in the same order as GetItem.
        EXPECT_EQ(set.Names()[static_cast<std::size_t>(t)], def.Name());

        std::vector<std::string> fields;
        for (int i = 0; i < def.FieldDefs.Count(); ++i)
            fields.push_back(Describe(def.FieldDefs.Items(i)));
        EXPECT_EQ(fields, std::vector<std::string>(table.Fields.begin(), table.Fields.end()));

        std::vector<std::string> indexes;
        for (int i = 0; i < def.IndexDefs.Count(); ++i)
            indexes.push_back(Describe(def.IndexDefs.Items(i)));
        EXPECT_EQ(indexes, std::vector<std::string>(table.Indexes.begin(), table.Indexes.end()));

        // The SK3 index sits at position 2 and is the primary one; its field is the third.
        ASSERT_GE(def.IndexDefs.Count(), 3);
        EXPECT_EQ(def.IndexDefs.Items(2).Options, ixPrimary);
        // IndexOf takes the index's field text, here a single field name, and returns that field's
        // position, so the primary key must be the third field.
        EXPECT_EQ(def.FieldDefs.IndexOf(def.IndexDefs.Items(2).Fields), 2);
    }
    // Every project table name carries the prefix, so defining them writes no debug text.
    EXPECT_TRUE(FDebug.Texts().empty());
}

TEST_F(UTableSetTest, IndexFieldsNameExistingFieldsIgnoringCase)
{
    TTableSet set("td", nullptr);
    DefineProjectTables(set);
    for (int t = 0; t < set.Count(); ++t) {
        const TTableDef& def = set.GetItem(t);
        for (int i = 0; i < def.IndexDefs.Count(); ++i) {
            SCOPED_TRACE(def.Name() + "." + def.IndexDefs.Items(i).Name);
            // A negative result would mean the index names a field the table lacks.
            EXPECT_GE(def.FieldDefs.IndexOf(def.IndexDefs.Items(i).Fields), 0);
        }
    }
    // NoteView's fourth index names ViewHdrSK4 with a lower-case k.
    const TTableDef& noteView = set.GetItem(1);
    // Position 3 is ViewHdrSK4 in NoteView's field list, found through the mismatched spelling.
    EXPECT_EQ(noteView.FieldDefs.IndexOf(noteView.IndexDefs.Items(3).Fields), 3);
}

TEST_F(UTableSetTest, NameWithoutPrefixIsCreatedAndReportedToTheDebugger)
{
    TTableSet set("td", nullptr);
    // "tdFirst" carries the prefix and stays silent; "TDOdd" differs only in case and is still
    // reported, so the prefix check is case-sensitive; "t" is shorter than the prefix.
    set.CreateItem("tdFirst");
    TTableDef& odd = set.CreateItem("TDOdd");
    set.CreateItem("t");
    EXPECT_EQ(set.Count(), 3);
    // The reference from CreateItem is the same object GetItem returns later.
    EXPECT_EQ(&set.GetItem(1), &odd);
    EXPECT_EQ(set.Names(), (std::vector<std::string>{"tdFirst", "TDOdd", "t"}));
    EXPECT_EQ(odd.FieldDefs.Count(), 0);
    EXPECT_EQ(odd.IndexDefs.Count(), 0);
    // Each text is the fixed start, the offending name, the middle, the expected prefix and the
    // fixed end; one text per unprefixed name, in creation order.
    const auto expectedText = [](const std::string& name) {
        return kCreateItemPrefixText + name + kCreateItemPrefixShould + "td" + kCreateItemPrefixEnd;
    };
    EXPECT_EQ(FDebug.Texts(), (std::vector<std::string>{expectedText("TDOdd"), expectedText("t")}));
    // The text ends in a period, a backslash, n, a backslash and r.
    EXPECT_EQ(std::string(kCreateItemPrefixEnd), std::string(".") + '\\' + 'n' + '\\' + 'r');
}

TEST_F(UTableSetTest, DataSetsAreRunTimeSettingsNeverWritten)
{
    TTableSet set("td", nullptr);
    DefineProjectTables(set);
    TTempDir dir;
    // The file sits in a temporary directory, so Save writes into a throwaway location.
    const std::string file = dir.File("Tallowin.INI");
    TSystemParameterSet settings(file);
    set.RegisterDataSets(settings);
    // One setting per table, in table order, which lets settings.Items(i) be matched with
    // GetItem(i).
    ASSERT_EQ(settings.Count(), set.Count());
    for (int i = 0; i < set.Count(); ++i) {
        SCOPED_TRACE(set.GetItem(i).Name());
        const TSystemParameter* setting = settings.Items(i);
        EXPECT_EQ(setting->Section, kDataSetsSection);
        EXPECT_EQ(setting->Key, set.GetItem(i).Name());
        EXPECT_EQ(setting->Value, kDataSetsDefault);
        EXPECT_EQ(setting->Kind, TSystemParameter::kRunTime);
    }
    // A stored setting gives Save something to write, so the absence checks below are not
    // satisfied by an empty file.
    settings.Register("Identification", "LocalUserID", "someone", TSystemParameter::kStored);
    settings.Save();
    const std::string written = ReadFileBytes(file);
    EXPECT_NE(written.find("LocalUserID"), std::string::npos);
    // Neither the section name nor any table key appears: run-time settings are left out of the
    // file.
    EXPECT_EQ(written.find("DataSets"), std::string::npos);
    EXPECT_EQ(written.find("tdProjView"), std::string::npos);
}

} // namespace
