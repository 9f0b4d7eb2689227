/*
 * Reads the project's short date and time formats from its Defaults lines, falling back to the
 * program's own when a stored value is blank, and copies them between the project and the
 * program-wide format settings. ApplyProjectFormats copies the project's formats into the
 * program's settings, and StoreProjectFormats writes the program's current short formats back into
 * the project.
 */
#include "outline/ProjectFormats.h"

#include "DateTime.h"
#include "UtlStr.h"
#include "outline/ViewSet.h"

namespace ProjectFormats
{

std::string DefaultsValue(const TStringLines& defaults, const std::string& name)
{
    return UtlIniList::ValueOf(defaults, name);
}

namespace
{

std::string StoredOr(const TStringLines& defaults, const char* name, const char* fallback)
{
    const std::string stored = DefaultsValue(defaults, name);
    // A value of only spaces counts as none, so "  " gives the fallback, while " DD/MM " is
    // returned untrimmed, its spaces kept.
    return UtlStr::Trim(stored).empty() ? fallback : stored;
}

} // namespace

std::string ShortDateFormat(const TStringLines& defaults)
{
    return StoredOr(defaults, kShortDateFormatName, kDefaultShortDateFormat);
}

std::string ShortTimeFormat(const TStringLines& defaults)
{
    return StoredOr(defaults, kShortTimeFormatName, kDefaultShortTimeFormat);
}

void ApplyProjectFormats(const TViewSet& viewSet)
{
    SetProgramDateTimeFormats(ShortDateFormat(viewSet.Defaults), ShortTimeFormat(viewSet.Defaults));
}

void StoreProjectFormats(TViewSet& viewSet)
{
    const TFormatSettings& settings = FormatSettings();
    UtlIniList::SetValue(viewSet.Defaults, kShortDateFormatName, settings.ShortDateFormat);
    UtlIniList::SetValue(viewSet.Defaults, kShortTimeFormatName, settings.ShortTimeFormat);
}

} // namespace ProjectFormats
