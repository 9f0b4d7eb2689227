#pragma once
// Conversions between the RTF reader's properties and Qt's text formats, used in both
// directions so that what is read is exactly what is written again.

#include "RtfReader.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextListFormat>
#include <QTextTableFormat>

#include <vector>

namespace RtfFormats
{

QTextCharFormat ToCharFormat(const TRtfCharProps& props, const QString& bookmark);
QTextBlockFormat ToBlockFormat(const TRtfParaProps& props);
// edges: right edges of the grid's columns in twips, one per column.
QTextTableFormat ToTableFormat(const std::vector<int>& edges, bool border);
// The grid edges a table format keeps (empty when it keeps none for that many columns).
std::vector<int> TableEdges(const QTextTableFormat& format, int columns);
// The list format of the paragraph's list level.
QTextListFormat ToListFormat(const TRtfParaProps& props);
// The list, level and numbering a list format stands for (id 0: a list made here).
void FromListFormat(const QTextListFormat& format, int& id, int& level, TRtfListLevel& numbering);

// What of a format RTF keeps (the bookmark name and field are read by the writer itself;
// a picture's are in its image format).
TRtfCharProps FromCharFormat(const QTextCharFormat& format);
TRtfParaProps FromBlockFormat(const QTextBlockFormat& format, bool inTable);

} // namespace RtfFormats
