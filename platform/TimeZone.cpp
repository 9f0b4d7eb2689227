/*
 * Converts a UTC date-time in days to local time. It asks Qt for the local offset at that instant
 * and adds that offset as a fraction of a day.
 */
#include "TimeZone.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace
{
constexpr double kUnixEpochDays = 25569.0; // 1970-01-01 as days since 1899-12-30
constexpr double kMsPerDay = 86400000.0;
} // namespace

TDateTime UtcToLocalDateTime(TDateTime utc)
{
    const double ms = (utc - kUnixEpochDays) * kMsPerDay;
    // Values that are not finite or lie far outside any calendar range come back unchanged rather
    // than overflowing the qint64 cast.
    if (!std::isfinite(ms) || std::fabs(ms) > 1e17)
        return utc;
    const QDateTime instant =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(ms)), QTimeZone::utc());
    // offsetFromUtc is in seconds, e.g. 3600 adds 3600 / 86400 = 1/24 day.
    return utc + instant.toLocalTime().offsetFromUtc() / 86400.0;
}
