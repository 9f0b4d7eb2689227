#pragma once
// Sets or removes one environment variable for a scope and puts the old value back at its end.

#include <cstdlib>
#include <optional>
#include <string>

class TEnvironmentGuard
{
public:
    // `value` nullptr removes the variable for the scope.
    TEnvironmentGuard(std::string name, const char* value) : FName(std::move(name))
    {
        if (const char* old = std::getenv(FName.c_str()))
            FOld = old;
        if (value)
            ::setenv(FName.c_str(), value, 1);
        else
            ::unsetenv(FName.c_str());
    }
    TEnvironmentGuard(std::string name, const std::string& value)
        : TEnvironmentGuard(std::move(name), value.c_str())
    {
    }
    ~TEnvironmentGuard()
    {
        if (FOld)
            ::setenv(FName.c_str(), FOld->c_str(), 1);
        else
            ::unsetenv(FName.c_str());
    }
    TEnvironmentGuard(const TEnvironmentGuard&) = delete;
    TEnvironmentGuard& operator=(const TEnvironmentGuard&) = delete;

private:
    std::string FName;
    std::optional<std::string> FOld;
};
