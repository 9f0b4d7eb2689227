#pragma once
// The command-line switch that shows developer commands in the view windows.

class TDebug
{
public:
    TDebug() = delete;
    // The switch "-DEBUG" (its name in any letter case) has exactly the value "ON".
    static bool IsDebug();
};
