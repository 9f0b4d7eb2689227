#include "outline/ProjectFormats.h"

#include "DateTime.h"
#include "UtlIniList.h"
#include "UtlStr.h"
#include "outline/ViewSet.h"

namespace ProjectFormats
{

void ApplyProjectFormats(const TViewSet& viewSet)
{
    using namespace UProblemDomain;
    std::string date = UtlIniList::ValueOf(viewSet.Defaults, kShortDateFormatName);
    std::string time = UtlIniList::ValueOf(viewSet.Defaults, kShortTimeFormatName);
    if (UtlStr::Trim(date).empty())
        date = kDefaultShortDateFormat;
    if (UtlStr::Trim(time).empty())
        time = kDefaultShortTimeFormat;
    TFormatSettings& settings = FormatSettings();
    settings.ShortDateFormat = date;
    settings.ShortTimeFormat = time;
    settings.LongDateFormat = date;
    settings.LongTimeFormat = time;
}

void StoreProjectFormats(TViewSet& viewSet)
{
    using namespace UProblemDomain;
    const TFormatSettings& settings = FormatSettings();
    UtlIniList::SetValue(viewSet.Defaults, kShortDateFormatName, settings.ShortDateFormat);
    UtlIniList::SetValue(viewSet.Defaults, kShortTimeFormatName, settings.ShortTimeFormat);
}

} // namespace ProjectFormats
