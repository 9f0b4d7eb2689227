#pragma once
// The short date and time formats a project asks for. A project keeps them in its Defaults list
// ("ShortDateFormat=...", "ShortTimeFormat=..."); a project without them prints dates as the
// program's own stamps do. The page header and footer and the audits print with them, so they
// are made the program-wide formats (FormatSettings) while such a command runs, and stay so.

class TViewSet;

namespace UProblemDomain
{
inline constexpr const char* kShortDateFormatName = "ShortDateFormat";
inline constexpr const char* kShortTimeFormatName = "ShortTimeFormat";
// The date format of a project that names none (or a blank one): day, month name, year.
inline constexpr const char* kDefaultShortDateFormat = "DD-MMM-YY";
inline constexpr const char* kDefaultShortTimeFormat = "hh:nn";
} // namespace UProblemDomain

namespace ProjectFormats
{
// The program-wide short date and time formats := the project's (a blank one, once trimmed: the
// default above); the long formats := the short ones. A format the project stores is used as it
// stands, untrimmed.
void ApplyProjectFormats(const TViewSet& viewSet);
// The project's Defaults lines "ShortDateFormat" and "ShortTimeFormat" := the program-wide short
// formats (an empty one removes its line).
void StoreProjectFormats(TViewSet& viewSet);
} // namespace ProjectFormats
