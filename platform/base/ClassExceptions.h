#pragma once
// Named exceptions of the class library that several layers raise.

#include "ConvertError.h"
#include "Exception.h"

#include <string>

// A file operation failed with an input/output error code.
class EInOutError : public Exception
{
public:
    explicit EInOutError(int code) : Exception("I/O error " + std::to_string(code)), ErrorCode(code) {}
    int ErrorCode;
};
