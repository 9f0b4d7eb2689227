#pragma once
// Named exceptions of the class library that several layers raise.

#include "Exception.h"

#include <string>

// A value could not be converted or is outside the range a conversion allows.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A file operation failed with an input/output error code.
class EInOutError : public Exception
{
public:
    EInOutError(int code) : Exception("I/O error " + std::to_string(code)), ErrorCode(code) {}
    int ErrorCode;
};
