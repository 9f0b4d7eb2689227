#pragma once
// The RTF of a rich-text document: reading RTF bytes into a TWPRichText and writing one
// out. The written RTF is standard RTF that word processors open; what standard RTF
// lacks goes into private destinations (WPFormat.h). Reading what was written gives the
// same document, and writing that again gives the same bytes.

#include <QString>
#include <QTextCharFormat>

#include <cstddef>
#include <memory>
#include <string>

class TWPRichText;
class QTextDocument;

namespace RtfDocument
{

// Replaces body, header and footer, page mode and page settings of the document by the
// RTF. Never throws on bad input (see RtfReader.h for the limits).
void Load(const std::string& bytes, TWPRichText& document);

// How an appended body begins.
struct TAppendStart {
    // In a paragraph of its own after the text the document holds (an empty document: in its
    // only paragraph); else the body's first paragraph is written into the document's last one.
    bool NewParagraph = false;
    // Text put at the start of the body's first paragraph in its own format (a hidden marker,
    // say); before a table that begins the body it stands in a paragraph of its own. Text that
    // is typed (TWPRichText::TypedText): it must not break the paragraph.
    QString Lead;
    QTextCharFormat LeadFormat;
};

// Appends the body of the RTF at the end of the document, beginning as `start` tells; the RTF's
// header, footer, page settings and page mode are not read, and the document keeps its own. For
// documents assembled from many stored texts without a copy of each, in one pass over each.
// REQUIRES: RTF bytes (RtfReader::LooksLikeRtf) or none.
void AppendBody(const std::string& bytes, TWPRichText& document, const TAppendStart& start = {});

// The document Load gives, but with an empty body: header and footer, page mode, page settings
// and default font family come from the RTF, its body is not built. For a text whose body is
// replaced at once. Bytes that are no RTF (plain text, all body) give an empty document.
void LoadAllButBody(const std::string& bytes, TWPRichText& document);

// What a note may hold for the editor to show it. The text layout lays out a paragraph whole,
// and a word without a place to break costs it more than its length (it tries every place);
// past these the window would stop answering, or the layout run out of memory.
constexpr long long MaxParagraphLength = 100'000; // characters of one paragraph (table cell)
constexpr long long MaxWordLength = 30'000;       // characters without a space or hyphen
constexpr long long MaxTextLength = 8'000'000;    // characters of the body

// The limit a note passed: Paragraph before Word before Text.
enum class TLoadLimit { None, Paragraph, Word, Text };

// Where a load reads its bytes from, a piece at a time: bytes held elsewhere (a table's blob)
// are neither copied whole before the note is known to be showable nor in one go.
class TSource
{
public:
    enum class TRead { Read, Changed, Gone };
    virtual ~TSource() = default;
    // The number of bytes as they stand now.
    virtual size_t Size() = 0;
    // Appends `count` bytes from `offset` on (fewer at the end) to `to` and answers Read;
    // Changed when the bytes changed since Size was last asked (nothing appended: the load asks
    // Size again and starts over); Gone when they are no more (the load ends with what it has).
    virtual TRead Read(size_t offset, size_t count, std::string& to) = 0;
};

// Loads bytes into the document in steps, for a caller that keeps its event loop going between
// them: RTF as Load reads it, other bytes as UTF-8 text whose lines are paragraphs (as
// TWPRichText::LoadFromRtf takes them). The body is measured as it is read; a note that passes
// one of the limits above is refused and leaves the document empty. Header and footer, page
// mode and page settings come with the RTF as in Load; the caret goes to the start.
// REQUIRES: nothing else edits the document between the steps, and the document outlives the
// load. Destroying an unfinished load leaves the document with what was read so far.
//
// A load from a source reads the bytes in pieces of about a megabyte a step. Of a larger source
// it reads the first PrefixBytes alone first and measures them: a prefix that passes a limit
// means the whole note passes it, so such a note is refused before the rest is read.
class TLoad
{
public:
    static constexpr size_t PrefixBytes = 256 * 1024;
    static constexpr size_t ReadPieceBytes = 1024 * 1024;

    TLoad(std::string bytes, TWPRichText& document);
    TLoad(std::unique_ptr<TSource> source, TWPRichText& document);
    ~TLoad();
    TLoad(const TLoad&) = delete;
    TLoad& operator=(const TLoad&) = delete;

    // Reads on for about `bytes` more bytes; true once the load is done (whole or refused).
    bool Step(size_t bytes);
    // Steps to the end.
    void Run();
    bool Done() const { return FDone; }
    // The limit the note passed (None while it passed none).
    TLoadLimit Refused() const { return FRefused; }
    // Bytes parsed (or decoded, of a plain text) so far; a refused note is not read to its end.
    size_t Position() const { return FRead; }
    // The bytes of the note (of a source: as many as it held when last asked).
    size_t Size() const;
    // Bytes taken from the source so far, over every start (all the bytes given to the other
    // constructor).
    size_t BytesTaken() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    bool FDone = false;
    size_t FRead = 0;
    TLoadLimit FRefused = TLoadLimit::None;

    void End();
    bool ReadStep(size_t bytes);
    void Begin();
};

// The document as RTF.
std::string Save(const TWPRichText& document);

} // namespace RtfDocument
