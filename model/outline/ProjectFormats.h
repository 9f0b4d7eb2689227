#pragma once
// The date and time formats a project keeps in its Defaults list ("ShortDateFormat=...",
// "ShortTimeFormat=..."), and the program's own formats that stand in when it keeps none. Headers
// and footers, audits and every other printout take a project's formats from here, so that a
// project without formats prints its dates the same way everywhere.

#include "UtlIniList.h"

#include <string>

class TViewSet;

namespace ProjectFormats
{
inline constexpr const char* kShortDateFormatName = "ShortDateFormat";
inline constexpr const char* kShortTimeFormatName = "ShortTimeFormat";
// The program's own stamp date: day, month name, year ("12-Jan-26").
inline constexpr const char* kDefaultShortDateFormat = "DD-MMM-YY";
inline constexpr const char* kDefaultShortTimeFormat = "hh:nn";

// The value of the first "name=value" line whose name equals `name` ignoring ASCII letter case;
// "" when there is none.
std::string DefaultsValue(const TStringLines& defaults, const std::string& name);
// The project's short date format as it is stored; kDefaultShortDateFormat when that is blank
// once trimmed.
std::string ShortDateFormat(const TStringLines& defaults);
// The project's short time format as it is stored; kDefaultShortTimeFormat when that is blank
// once trimmed.
std::string ShortTimeFormat(const TStringLines& defaults);

// The program-wide short date and time formats (FormatSettings) := the project's, as above; the
// long formats := the short ones. Commands that print with a project's formats set them so, and
// they stay so afterwards.
void ApplyProjectFormats(const TViewSet& viewSet);
// The project's Defaults lines "ShortDateFormat" and "ShortTimeFormat" := the program-wide short
// formats (an empty one removes its line).
void StoreProjectFormats(TViewSet& viewSet);
} // namespace ProjectFormats
