#pragma once
// The platform's time-zone conversion of date-time numbers (days since 1899-12-30).

#include "DateTime.h"

// The local date-time of a UTC date-time number, with the local zone's offset (daylight
// saving included) in force at that instant.
TDateTime UtcToLocalDateTime(TDateTime utc);
