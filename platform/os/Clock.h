#pragma once
// The clock seam: the current local and UTC date-time. The system clock by default; tests install
// a fixed clock.

#include "DateTime.h"

class TClock
{
public:
    virtual ~TClock() = default;
    virtual TDateTime Now() = 0;    // local time
    virtual TDateTime NowUTC() = 0; // universal time
};

class TSystemClock : public TClock
{
public:
    TDateTime Now() override;
    TDateTime NowUTC() override;
};

// The installed clock; callers never own it. May be called from any thread.
TClock& Clock();
// Installs a clock (nullptr: the system clock) and returns the one it replaced. The caller keeps
// ownership; install before other threads start.
TClock* InstallClock(TClock* clock);

// Shorthands for Clock().Now() and Clock().NowUTC().
TDateTime Now();
TDateTime NowUTC();
