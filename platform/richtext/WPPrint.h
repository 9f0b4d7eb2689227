#pragma once
// Printing of a rich-text document onto pages: the body laid out on the document's page
// settings and orientation, page breaks honoured, and the header and footer drawn on the pages
// the document's page mode names, with their fields (page number, number of pages, prior and
// next page, date, time) resolved per page. QPrinter and QPdfWriter are both paged devices.

class QPagedPaintDevice;
class TWPRichText;

namespace WPPrint
{
// Prints the whole document onto the device, starting on its current page. The device's page
// layout is set from the document's page settings first.
void PrintDocument(const TWPRichText& doc, QPagedPaintDevice& device);
} // namespace WPPrint
