/*
 * Checks code page decoding. Single-byte tables are looked up by code page number and cached. A
 * decoder for multi-byte code pages appends UTF-16 text to the caller's string and puts the
 * replacement character where bytes do not decode. Unknown code pages yield no table and a decoder
 * that is not valid and appends nothing.
 */
#include "CodePages.h"

#include <gtest/gtest.h>

#include <string>

using CodePages::kReplacement;

TEST(CodePages, SingleByteTablesDecodeTheHighHalfAndKeepAscii)
{
    struct TCase {
        int CodePage;
        unsigned char Byte;
        char16_t Unit;
    };
    // Cyrillic capital A in 1251, a with ogonek in 1250, the euro sign and a byte 1252 leaves
    // undefined, a shade block in 437 and a bullet in the Macintosh code page.
    const TCase cases[] = {
        {1251, 0xC0, u'\u0410'},    {1251, 'A', u'A'},      {1250, 0xB9, u'\u0105'},  {1252, 0x80, u'\u20AC'},
        {1252, 0x81, kReplacement}, {437, 0xB0, u'\u2591'}, {10000, 0xA5, u'\u2022'},
    };
    // Map is indexed directly by the byte, so plain ASCII bytes are checked alongside high-half
    // ones.
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.CodePage << ", byte " << int(c.Byte));
        const CodePages::TByteTable* table = CodePages::ByteTable(c.CodePage);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->Map[c.Byte], c.Unit);
        // Comparing pointers shows that a second lookup returns the same table object rather than
        // a newly built one.
        EXPECT_EQ(CodePages::ByteTable(c.CodePage), table); // built once
    }
    // Numbers with no table, a negative one included, give null rather than failing.
    EXPECT_EQ(CodePages::ByteTable(4242), nullptr);
    EXPECT_EQ(CodePages::ByteTable(-1), nullptr);
}

TEST(CodePages, MultiByteRunsDecodeAndReplaceWhatDoesNotDecode)
{
    struct TCase {
        const char* Name;
        int CodePage;
        std::string Bytes;
        std::u16string Text;
    };
    const TCase cases[] = {
        {"shift-jis", 932, "\x82\xA0\x41", u"\u3042A"},
        {"gbk", 936, "\xC4\xE3", u"\u4F60"},
        {"big5", 950, "\xA4\xA4", u"\u4E2D"},
        {"utf-8 beyond the basic plane", 65001, "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a character cut at the end", 932, "A\x82", u"A\uFFFD"},
        {"a byte that never starts a character", 65001, "a\xFF\x62", u"a\uFFFDb"},
        {"empty run", 936, "", u""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CodePages::TDecoder decoder(c.CodePage);
        ASSERT_TRUE(decoder.Valid());
        // The text starts non-empty so the check shows that Decode appends to what the string
        // already holds.
        std::u16string text = u">";
        decoder.Decode(c.Bytes, text);
        EXPECT_EQ(text, u">" + c.Text);
        // The decoder starts afresh with each run.
        text.clear();
        // A lead byte left over from the first run, as in the case cut at the end, must not change
        // the second run's result.
        decoder.Decode(c.Bytes, text);
        EXPECT_EQ(text, c.Text);
    }
}

TEST(CodePages, UnknownCodePagesHaveNoDecoder)
{
    CodePages::TDecoder decoder(4242);
    EXPECT_FALSE(decoder.Valid());
    std::u16string text;
    decoder.Decode("abc", text);
    EXPECT_TRUE(text.empty());
    // The pages decoded with TDecoder above report multi-byte, while 1252, which has a byte table,
    // does not.
    EXPECT_TRUE(CodePages::IsMultiByte(932));
    EXPECT_TRUE(CodePages::IsMultiByte(65001));
    EXPECT_FALSE(CodePages::IsMultiByte(1252));
}
