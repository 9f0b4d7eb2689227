#pragma once
// The one base of every exception the program raises: a message text, as the
// system's own failure texts are exceptions. Named exceptions derive from it.

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error
{
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};
