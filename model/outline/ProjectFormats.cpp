#include "outline/ProjectFormats.h"

#include "UtlStr.h"

namespace ProjectFormats
{

std::string DefaultsValue(const TStringLines& defaults, const std::string& name)
{
    for (const std::string& line : defaults) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos && UtlStr::SameText(line.substr(0, equals), name))
            return line.substr(equals + 1);
    }
    return {};
}

namespace
{

std::string StoredOr(const TStringLines& defaults, const char* name, const char* fallback)
{
    const std::string stored = DefaultsValue(defaults, name);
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

} // namespace ProjectFormats
