#pragma once
// Class methods around rich texts: moving texts and line lists in and out of memo
// fields, copies that carry table-cell names and commands paragraph by paragraph,
// cleaning of hidden markers, page breaks and empty paragraphs, conversion through the
// standard rich-edit control, and the texts of the header-and-footer page modes.
// Every operation works on documents and fields that the caller owns; nothing is kept.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class TField;
class TWPRichText;
class TRichEdit;

class UtlWP
{
public:
    // The single line a text receives instead of a stored text above the size limit.
    static constexpr const char* OversizeDocument = "<Oversize document>";
    // The file ScrubFormatting writes (the fixed temporary folder is the private one).
    static constexpr const char* DeformatFile = "c:\\temp\\deformat.txt";

    // --- memo fields ---------------------------------------------------------------------
    // The field's bytes are loaded into the text.
    static void LoadFromBlob(const TField& field, TWPRichText& text);
    // As LoadFromBytesLimited over the field's bytes.
    static void LoadFromBlobLimited(const TField& field, TWPRichText& text, int64_t limit);
    // The text is saved (RTF) into the field; the field's data set must be editing.
    static void SaveToBlob(const TWPRichText& text, TField& field);
    static void StringsToBlob(const std::vector<std::string>& lines, TField& field);
    // The field's text as lines (sorted when asked).
    static std::vector<std::string> BlobToStrings(const TField& field, bool sorted = false);

    // --- stored bytes of a memo field ---------------------------------------------------
    // The bytes are loaded into the text (RTF; anything else as plain text).
    static void LoadFromBytes(const std::string& bytes, TWPRichText& text);
    // With limit above 0 and below the size of the bytes: the text is cleared and gets
    // the single line OversizeDocument; otherwise as LoadFromBytes (0: no limit).
    static void LoadFromBytesLimited(const std::string& bytes, TWPRichText& text, int64_t limit);
    static std::string SaveToBytes(const TWPRichText& text);
    // Lines joined by carriage return and line feed; a list whose last line is empty ends with
    // one more, so that BytesToStrings gives every line back.
    static std::string StringsToBytes(const std::vector<std::string>& lines);
    // Lines split at CR LF, a lone CR or LF; a final line break gives no empty last line.
    static std::vector<std::string> BytesToStrings(const std::string& bytes, bool sorted = false);

    // --- copies --------------------------------------------------------------------------
    // Target := source: text, formats, page settings, every paragraph's cell name and
    // command, header, footer and page mode. The target's caret goes to the source's.
    static void CopyRichText(TWPRichText& source, TWPRichText& target);
    // CopyRichText made in parts, for a text so large that copying it at once would hold the
    // user-interface thread for seconds: each Step copies until its deadline has passed and is
    // true once the copy is whole (the carets then placed). Neither text may change in between.
    class TCopyInParts
    {
    public:
        TCopyInParts(TWPRichText& source, TWPRichText& target);
        ~TCopyInParts();
        TCopyInParts(const TCopyInParts&) = delete;
        TCopyInParts& operator=(const TCopyInParts&) = delete;
        bool Step(std::chrono::steady_clock::time_point deadline);

    private:
        struct TState;
        std::unique_ptr<TState> F;
    };
    // The source's text is appended at the end of the target (in a paragraph of its own
    // unless the target's last paragraph is empty) with its paragraphs' formats, cell
    // names and commands; the target takes the source's header, footer and page mode.
    static void AppendRichText(TWPRichText& source, TWPRichText& target);
    // The target's body := the document's selected part, with the cell names and
    // commands of the selected paragraphs. Whether the target changed: always true.
    static bool CopySelection(TWPRichText& document, TWPRichText& target);

    // --- cleaning ------------------------------------------------------------------------
    static bool StripHiddenText(TWPRichText& text);
    static bool MarkHiddenText(TWPRichText& text);
    static void MoveOutOfHiddenText(TWPRichText& text);
    static bool RemoveLeadingPageBreaks(TWPRichText& text);
    static void ClearFinalPageBreak(TWPRichText& text);
    static void EnsureFinalParagraph(TWPRichText& text);
    // From the end back to the first paragraph given (a part appended to a larger text).
    static void TrimTrailingEmptyParagraphs(TWPRichText& text, int firstParagraph = 0);
    static void ReplaceDefaultFont(TWPRichText& text);

    // --- the standard rich-edit control --------------------------------------------------
    static void RichTextToRichEdit(const TWPRichText& text, TRichEdit& edit);
    static void RichEditToRichText(const TRichEdit& edit, TWPRichText& text);
    // Reduces the text to what the standard control keeps (plain: to plain text) and
    // writes the control's lines to DeformatFile, replacing it. False when the file could
    // not be written; the text stays converted.
    static bool ScrubFormatting(TWPRichText& text, bool plain);

    // --- text ----------------------------------------------------------------------------
    static std::string StripPrefix(const std::string& text, const std::string& prefix);
};

class UtlWP_PageMode
{
public:
    static constexpr const char* NoHeaders = "Do Not Print Headers & Footers";
    static constexpr const char* EveryPage = "Print on Every Page";
    static constexpr const char* AfterFirstPage = "Print After 1st Page";
    static constexpr const char* FirstPageOnly = "Print on 1st Page Only";

    static std::string ModeText(int mode);
    static int ModeOfText(const std::string& text);
    static void FillList(std::vector<std::string>& list);
};
