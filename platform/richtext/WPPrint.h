#pragma once
// Printing of a rich-text document onto pages: the body laid out on the document's page
// settings and orientation, page breaks honoured, and the header and footer drawn on the pages
// the document's page mode names, with their fields (page number, number of pages, prior and
// next page, date, time) resolved per page. QPrinter and QPdfWriter are both paged devices.

#include "DateTime.h"

#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;
class TWPRichText;

namespace WPPrint
{
// The field instructions the printout resolves (TWPRichText::InsertField).
inline constexpr const char* kFieldPage = "PAGE";
inline constexpr const char* kFieldNumPages = "NUMPAGES";
inline constexpr const char* kFieldPriorPage = "PRIORPAGE";
inline constexpr const char* kFieldNextPage = "NEXTPAGE";
inline constexpr const char* kFieldDate = "DATE";
inline constexpr const char* kFieldTime = "TIME";

// The text of a field on page `page` (1-based) of `pageCount`: the page numbers as decimal
// numbers (no prior page on the first page, no next page on the last: ""), the date and the time
// of `now` in the program's short date and time formats. Only the first word of the instruction
// counts, letter case ignored; an unknown instruction gives "".
QString FieldText(const QString& instruction, int page, int pageCount, TDateTime now);

// The local date and time as a date-time value.
TDateTime LocalNow();

// True when the page mode prints the header and footer on page `page` (1-based).
bool PrintsHeaderFooter(int pageMode, int page);

// What a print dialog asks for beyond the device itself: the pages (1-based; 0 for the first and
// the last), the copies the program makes itself (a printer that makes its own copies gets 1) and
// their order, and whether the paper and orientation are the device's (chosen in the dialog)
// rather than the document's page settings.
struct TPrintJob {
    int FromPage = 0;
    int ToPage = 0;
    int Copies = 1;
    bool Collate = true;
    bool DevicePaper = false;
};

// The document's paper and orientation as a page layout in full-page mode (no margins), for a
// print dialog to start from.
QPageLayout PageLayoutOf(const TWPRichText& doc);

// Prints the whole document onto the device, starting on its current page. The device's page
// layout is set from the document's page settings first, in full-page mode: the paper's corner is
// the painting origin (a QPrinter is put into full-page mode by its owner). Hidden text is not
// printed; the page-break character (code 12) and the new-page mark start new pages. Returns the
// number of pages printed (0 when the device could not be painted on).
int PrintDocument(const TWPRichText& doc, QPagedPaintDevice& device);
// The same with the date and time that the date and time fields show.
int PrintDocument(const TWPRichText& doc, QPagedPaintDevice& device, TDateTime now);
// Prints the pages and copies of the job: the header and footer fields still count the whole
// document ("Page 2 of 6" on page 2 alone). Returns the number of pages put onto the device.
int PrintDocument(const TWPRichText& doc, QPagedPaintDevice& device, TDateTime now, const TPrintJob& job);
} // namespace WPPrint
