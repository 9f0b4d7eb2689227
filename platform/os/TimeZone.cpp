#include "TimeZone.h"

#include <cmath>
#include <ctime>

TDateTime UtcToLocalDateTime(TDateTime utc)
{
    const double seconds = (utc - UnixDateDelta) * 86400.0;
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14)
        return utc;
    // The C library knows the zone's rules (daylight saving included) for the instant.
    const std::time_t instant = static_cast<std::time_t>(std::floor(seconds));
    std::tm local{};
    if (!localtime_r(&instant, &local))
        return utc;
    return utc + static_cast<double>(local.tm_gmtoff) / 86400.0;
}
