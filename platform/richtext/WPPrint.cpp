#include "WPPrint.h"

#include "WPRichText.h"

#include <QPagedPaintDevice>
#include <QTextDocument>

#include <memory>

namespace WPPrint
{
void PrintDocument(const TWPRichText& doc, QPagedPaintDevice& device)
{
    std::unique_ptr<QTextDocument> copy(doc.Document().clone());
    copy->print(&device);
}
} // namespace WPPrint
