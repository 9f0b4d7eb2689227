/*
 * Checks how an item's note is kept as the RichText blob of its memNoteHdr row, which is found by
 * NoteHdrSK1. Text is taken out by check-out and check-in or through a byte stream, or stored from
 * an editor with SaveWpBuffer; ContainsStr searches it and NoteSource reads it in pieces. A
 * check-in stores only when asked, and only text checked out of the same item. A store that the
 * table refuses or cannot take is logged with the procedure, the message and category 5, and is
 * not thrown. The fake user id becomes the writer key of each stored row.
 */
#include "FakeWindows.h"
#include "ModelProject.h"
#include "Seam.h"
#include "RtfDocument.h"
#include "Streams.h"
#include "WPRichText.h"
#include "richtext/UtlWP.h"

#include <gtest/gtest.h>

namespace
{

class ItemTextTest : public ::testing::Test
{
protected:
    // The NoteHdr row of the item (found by NoteHdrSK1) as "SK1|SK2|SK3|TreeText|RichText?".
    std::string Row(const TSubdoc& item)
    {
        TmtxMemTable& table = FProject.Table("memNoteHdr");
        // Searches the index on NoteHdrSK1 and leaves the cursor on the found row; an item with no
        // row gives none.
        table.SetIndexName("NoteHdrSK1");
        if (!table.FindKey({TVariant(item.NoteHdrSK1)}))
            return "none";
        // The RichText column is shown only as empty or not, so rtf stands for any stored bytes.
        return table.FieldByName("NoteHdrSK1")->AsString() + "|" +
               table.FieldByName("NoteHdrSK2")->AsString() + "|" +
               table.FieldByName("NoteHdrSK3")->AsString() + "|" + table.FieldByName("TreeText")->AsString() +
               "|" + (table.FieldByName("RichText")->BlobBytes().empty() ? "empty" : "rtf");
    }

    // The writer that SaveWpBuffer sets as NoteHdrSK6.
    TFakeUserId FUser{"USER-9"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TModelProject FProject;
    TView& FView = FProject.AddView("Notes");
};

TEST_F(ItemTextTest, AnItemNeverStoredHasAnEmptyNote)
{
    TSubdoc& item = FProject.AddItem(FView, "Fresh");
    EXPECT_TRUE(item.IsNewRow());
    auto text = item.CheckOutText();
    EXPECT_TRUE(text->IsEmpty());
    EXPECT_TRUE(item.CheckedOut());
    // Checking in and releasing the stream with false store nothing, so no row is appended.
    item.CheckInText(std::move(text), false);
    EXPECT_FALSE(item.CheckedOut());
    auto stream = item.CreateWpStream();
    EXPECT_EQ(stream->Size(), 0);
    item.ReleaseWpStream(std::move(stream), false);
    EXPECT_EQ(FProject.RowCount("memNoteHdr"), 0);
    EXPECT_FALSE(item.ContainsStr("x"));

    // Without a project table nothing is read, and a store is reported, not lost in silence.
    TSubdoc loose("Loose", &FView);
    // With no tables, the item does not count as a new row. SaveWpBuffer still empties the editor
    // and logs kNoNoteTable.
    FProject.Project().Tables = nullptr;
    EXPECT_FALSE(loose.IsNewRow());
    TWPRichText editor;
    editor.InsertText("kept nowhere");
    loose.SaveWpBuffer(editor);
    EXPECT_TRUE(editor.IsEmpty());
    ASSERT_EQ(FProject.Log.Count(), 1);
    EXPECT_EQ(FProject.Log.Items(0)->Procedure, "SaveWpBuffer");
    EXPECT_EQ(FProject.Log.Items(0)->Message, UProblemDomain::kNoNoteTable);
    EXPECT_EQ(FProject.Log.Items(0)->Category, 5);
    // Set back so that the project has its tables again.
    FProject.Project().Tables = &FProject.Tables();
}

TEST_F(ItemTextTest, SaveWpBufferAppendsARowWithKeysAndTextThenEditsIt)
{
    TSubdoc& item = FProject.AddItem(FView, "Stored");
    const std::string sk1 = item.NoteHdrSK1;
    TWPRichText editor;
    editor.InsertText("First version");
    item.SaveWpBuffer(editor);
    EXPECT_TRUE(editor.IsEmpty()); // cleared after storing
    EXPECT_EQ(item.NoteHdrSK1, sk1);
    // The first store keeps NoteHdrSK1 and fills NoteHdrSK2 and NoteHdrSK3 with 20 characters
    // each. It leaves the row's TreeText column empty, although the item's caption is Stored.
    EXPECT_EQ(item.NoteHdrSK2.size(), 20u);
    EXPECT_EQ(item.NoteHdrSK3.size(), 20u);
    EXPECT_EQ(item.NoteHdrSK6, "USER-9");
    EXPECT_EQ(Row(item), sk1 + "|" + item.NoteHdrSK2 + "|" + item.NoteHdrSK3 + "||rtf");
    EXPECT_FALSE(item.IsNewRow());
    EXPECT_EQ(FProject.NoteText(item), "First version");

    // The store emptied the editor, so it now holds only the second text, and storing again edits
    // the same row.
    editor.InsertText("Second version");
    item.SaveWpBuffer(editor);
    EXPECT_EQ(FProject.RowCount("memNoteHdr"), 1);
    EXPECT_EQ(FProject.NoteText(item), "Second version");
    auto stream = item.CreateWpStream();
    // A stream made after a store starts at position 0 and holds the RTF that was written.
    EXPECT_EQ(stream->Position(), 0);
    TWPRichText fromStream;
    UtlWP::LoadFromBytes(stream->ReadRest(), fromStream);
    EXPECT_EQ(fromStream.PlainText(), "Second version");
}

TEST_F(ItemTextTest, AStoreTheTableRefusesIsReportedAndLeavesTheTableUsable)
{
    TSubdoc& first = FProject.AddItem(FView, "First");
    TSubdoc& second = FProject.AddItem(FView, "Second");
    FProject.StoreNote(first, "one");
    TmtxMemTable& table = FProject.Table("memNoteHdr");
    // Every post now throws, as a table that refuses the row would.
    table.BeforePost = [](TDataSet*) { throw Exception("refused"); };
    TWPRichText editor;
    editor.InsertText("two");
    second.SaveWpBuffer(editor);
    EXPECT_TRUE(editor.IsEmpty());
    ASSERT_EQ(FProject.Log.Count(), 1);
    EXPECT_EQ(FProject.Log.Items(0)->Procedure, "SaveWpBuffer");
    EXPECT_EQ(FProject.Log.Items(0)->Message, "refused");
    EXPECT_EQ(FProject.Log.Items(0)->Category, 5);
    EXPECT_EQ(table.State(), dsBrowse); // the refused row was cancelled
    EXPECT_EQ(FProject.RowCount("memNoteHdr"), 1);

    // With the hook gone, the same item stores normally into a second row, and the first note is
    // untouched.
    table.BeforePost = nullptr;
    editor.InsertText("two");
    second.SaveWpBuffer(editor);
    EXPECT_EQ(FProject.RowCount("memNoteHdr"), 2);
    EXPECT_EQ(FProject.NoteText(second), "two");
    EXPECT_EQ(FProject.NoteText(first), "one");
}

TEST_F(ItemTextTest, ReleaseWpStreamStoresTheBytesAsTheyStand)
{
    TSubdoc& item = FProject.AddItem(FView, "Raw");
    auto stream = item.CreateWpStream();
    stream->WriteString("{\\rtf1 raw}");
    // The position is moved off the start, yet the whole written content is stored, not just the
    // rest from position 5.
    stream->SetPosition(5);
    item.ReleaseWpStream(std::move(stream), true);
    EXPECT_EQ(item.CreateWpStream()->Bytes(), "{\\rtf1 raw}");
    EXPECT_EQ(FProject.NoteText(item), "raw");
}

TEST_F(ItemTextTest, ALimitBelowTheStoredSizeGivesTheOversizeLine)
{
    TSubdoc& item = FProject.AddItem(FView, "Big");
    FProject.StoreNote(item, std::string(500, 'x'));
    const int64_t size = item.CreateWpStream()->Size();
    const struct {
        int64_t Limit;
        bool Oversize;
    } cases[] = {{0, false}, {size, false}, {size + 1, false}, {size - 1, true}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Limit);
        auto text = item.CheckOutText(c.Limit);
        EXPECT_EQ(text->PlainText().toStdString(),
                  c.Oversize ? std::string(UtlWP::OversizeDocument) : std::string(500, 'x'));
        // Each check-out is closed before the next case starts.
        item.CheckInText(std::move(text), false);
    }
}

TEST_F(ItemTextTest, NestedCheckOutsNeverLoseAStore)
{
    TSubdoc& item = FProject.AddItem(FView, "Nested");
    FProject.StoreNote(item, "original");
    auto outer = item.CheckOutText();
    auto inner = item.CheckOutText();
    inner->Clear();
    inner->InsertText("read only");
    item.CheckInText(std::move(inner), false); // the first check-in does not close the outer one
    EXPECT_TRUE(item.CheckedOut());
    outer->Clear();
    outer->InsertText("edited");
    // Only the outer check-in, made with true, stores its text and ends the check-out.
    item.CheckInText(std::move(outer), true);
    EXPECT_FALSE(item.CheckedOut());
    EXPECT_EQ(FProject.NoteText(item), "edited");

    // A text that was not checked out of this item is never stored as its note.
    TSubdoc& other = FProject.AddItem(FView, "Other");
    auto foreign = other.CheckOutText();
    foreign->InsertText("foreign");
    item.CheckInText(std::move(foreign), true);
    EXPECT_EQ(FProject.NoteText(item), "edited");
    EXPECT_TRUE(other.CheckedOut()); // still open on its own item
}

TEST_F(ItemTextTest, NoteCheckOutStoresOnlyWhenAsked)
{
    TSubdoc& item = FProject.AddItem(FView, "Guarded");
    FProject.StoreNote(item, "before");
    {
        // Leaving the scope without CheckIn drops the edits.
        TNoteCheckOut note(item);
        note.Text().Clear();
        note.Text().InsertText("dropped");
    }
    EXPECT_EQ(FProject.NoteText(item), "before");
    {
        TNoteCheckOut note(item);
        note.Text().Clear();
        note.Text().InsertText("kept");
        // CheckIn(true) stores the text and ends the item's check-out at once, before the scope
        // ends.
        note.CheckIn(true);
        EXPECT_FALSE(item.CheckedOut());
    }
    EXPECT_EQ(FProject.NoteText(item), "kept");
}

TEST_F(ItemTextTest, ContainsStrSearchesTheTextNotTheRtfSource)
{
    TSubdoc& item = FProject.AddItem(FView, "Searched");
    // "Café Zürich" with both escape forms, in the font "Garamond", with a bold word.
    FProject.StoreBytes(item,
                        "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Garamond;}}\\f0 Caf\\'e9 Z\\u252?rich "
                        "is \\b lovely\\b0 .\\par}");
    // Case is folded and the text runs on across the bold switches, so IS LOVELY matches, and
    // lovely. matches across the \b0 and the space after it.
    const struct {
        const char* Text;
        bool Found;
    } cases[] = {
        {"caf\xc3\xa9", true},
        {"CAF\xc3\xa9", true},
        {"caf\xc3\xa9 z\xc3\xbcrich", true},
        {"IS LOVELY", true},
        {"lovely.", true},
        // Only the letters a to z are folded: an upper-case E acute is another letter.
        {"CAF\xc3\x89", false},
        // Control words and font names are no text.
        {"garamond", false},
        {"fonttbl", false},
        {"ansicpg", false},
        {"par", false},
        {"u252", false},
        {"", false},
    };
    // Each case is run in turn; an empty search text is never reported as found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(item.ContainsStr(c.Text), c.Found);
    }
    // A note stored as plain bytes is its own text.
    TSubdoc& plain = FProject.AddItem(FView, "Plain");
    // Bytes that are not RTF are searched as they stand, with the same folding of case.
    FProject.StoreBytes(plain, "just words");
    EXPECT_TRUE(plain.ContainsStr("WORDS"));
}

} // namespace

// The note is read for showing a piece at a time from its row as the row stands at each piece:
// the table moved elsewhere between pieces changes nothing, a blob written meanwhile (this note's
// or another's) starts the reading over, the row gone ends it.
TEST_F(ItemTextTest, TheNoteSourceReadsTheRowAtEveryPieceAndSeesItChange)
{
    using TRead = RtfDocument::TSource::TRead;
    TSubdoc& item = FProject.AddItem(FView, "Read");
    TSubdoc& other = FProject.AddItem(FView, "Other");
    FProject.StoreBytes(item, "0123456789");
    FProject.StoreBytes(other, "other note");
    TmtxMemTable& table = FProject.Table("memNoteHdr");

    auto source = item.NoteSource();
    ASSERT_EQ(source->Size(), 10u);
    std::string read;
    // Read appends to read, so the next piece continues the same string.
    EXPECT_EQ(source->Read(0, 4, read), TRead::Read);
    table.SetIndexName("NoteHdrSK1");
    ASSERT_TRUE(table.FindKey({TVariant(other.NoteHdrSK1)}));
    // A length past the end stops at the end, so this piece brings the remaining six bytes.
    EXPECT_EQ(source->Read(4, 100, read), TRead::Read);
    EXPECT_EQ(read, "0123456789");

    // Writing another row's blob makes the next read report Changed, while the size stays at the
    // 10 bytes already known.
    FProject.StoreBytes(other, "another note");
    EXPECT_EQ(source->Read(0, 4, read), TRead::Changed);
    EXPECT_EQ(source->Size(), 10u);
    // A write of the same length is noticed as well.
    FProject.StoreBytes(item, "9876543210"); // as long as it was
    EXPECT_EQ(source->Read(0, 4, read), TRead::Changed);
    EXPECT_EQ(source->Size(), 10u);
    // Cleared because Read appends; after Changed, the next read gives the new bytes from the
    // start.
    read.clear();
    EXPECT_EQ(source->Read(0, 10, read), TRead::Read);
    EXPECT_EQ(read, "9876543210");

    table.SetIndexName("NoteHdrSK1");
    ASSERT_TRUE(table.FindKey({TVariant(item.NoteHdrSK1)}));
    // Once the row is deleted, reads report Gone and the size drops to 0.
    table.Delete();
    EXPECT_EQ(source->Read(0, 4, read), TRead::Gone);
    EXPECT_EQ(source->Size(), 0u);

    // An item with no row gives an empty source and logs nothing.
    TSubdoc& fresh = FProject.AddItem(FView, "Never stored");
    EXPECT_EQ(fresh.NoteSource()->Size(), 0u);
    EXPECT_EQ(FProject.Log.Count(), 0);
}
