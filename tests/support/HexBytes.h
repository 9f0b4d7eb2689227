#pragma once
// Byte fixtures written as hex text ("54 50 46 30"), and bytes shown as hex in failures.

#include <string>
#include <string_view>

// Bytes of a hex text; blanks and line breaks between byte pairs are ignored.
// Throws std::invalid_argument for any other character or an odd digit count.
std::string FromHex(std::string_view hex);
// Upper-case hex pairs separated by single blanks.
std::string ToHex(std::string_view bytes);
