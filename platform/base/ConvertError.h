#pragma once
// The conversion error of the class library: raised when a text is not the number or
// value it should be, and by routines that cannot produce a valid value.

#include "Exception.h"

class EConvertError : public Exception
{
public:
    using Exception::Exception;
};
