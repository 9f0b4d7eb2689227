/*
 * Converts between bytes and hex text for test fixtures: FromHex reads digit pairs, skipping
 * blanks, tabs and line breaks anywhere, and ToHex writes upper-case pairs separated by single
 * blanks.
 */
#include "HexBytes.h"

#include <stdexcept>

namespace
{

int Digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string FromHex(std::string_view hex)
{
    std::string out;
    // First digit of the pending pair, -1 when none; whitespace may even split a pair.
    int high = -1;
    for (char c : hex) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        const int d = Digit(c);
        if (d < 0)
            throw std::invalid_argument("not a hex digit");
        if (high < 0) {
            high = d;
        } else {
            // For "4" then "1": 4*16+1 = 0x41.
            out.push_back(char(high * 16 + d));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument("odd number of hex digits");
    return out;
}

std::string ToHex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}
