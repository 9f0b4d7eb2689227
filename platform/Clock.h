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

// A clock that stands still until it is set or advanced. Local time is UTC plus the given offset.
class TFixedClock : public TClock
{
public:
    explicit TFixedClock(TDateTime local = 0, double utcOffsetDays = 0)
        : FLocal(local), FOffset(utcOffsetDays)
    {
    }
    TDateTime Now() override { return FLocal; }
    TDateTime NowUTC() override { return FLocal - FOffset; }
    void Set(TDateTime local) { FLocal = local; }
    void AdvanceMilliseconds(double ms) { FLocal += ms / 86400000.0; }

private:
    TDateTime FLocal;
    double FOffset;
};

// The installed clock; callers never own it. May be called from any thread.
TClock& Clock();
// Installs a clock (nullptr: the system clock) and returns the one it replaced. The caller keeps
// ownership; install before other threads start.
TClock* InstallClock(TClock* clock);

// Shorthands for Clock().Now() and Clock().NowUTC().
TDateTime Now();
TDateTime NowUTC();
