#pragma once
// A clock for tests: stands still until it is set or advanced.

#include "Clock.h"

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
