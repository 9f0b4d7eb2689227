#pragma once
// Conversions between the RTF reader's properties and Qt's text formats, used in both
// directions so that what is read is exactly what is written again.

#include "RtfReader.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextTableFormat>

namespace RtfFormats
{

QTextCharFormat ToCharFormat(const TRtfCharProps& props, const QString& bookmark);
QTextBlockFormat ToBlockFormat(const TRtfParaProps& props);
// cellX: right cell edges in twips (kept when it has one per column).
QTextTableFormat ToTableFormat(const QList<int>& cellX, bool border, int columns);

// What of a format RTF keeps (the bookmark name and field are read by the writer itself).
TRtfCharProps FromCharFormat(const QTextCharFormat& format);
TRtfParaProps FromBlockFormat(const QTextBlockFormat& format, bool inTable);

} // namespace RtfFormats
