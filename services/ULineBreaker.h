#pragma once
// Splits one line at a delimiter character, optionally stopping at an end-marker character.
// Both are compared with single characters of the line, so only one-character values ever match;
// an empty end marker never matches.

#include <string>
#include <vector>

class TLineBreaker
{
public:
    void SetDelimiters(const std::string& delimiter, const std::string& endMarker);
    // Replaces the parts with the pieces of `line`: "a;b;c" gives a, b, c; "a;;c" gives a, "", c;
    // "a;b;" gives a, b, ""; "" gives no pieces; text after the end marker is ignored.
    void Break(const std::string& line);

    const std::vector<std::string>& Parts() const { return FParts; }

private:
    std::string FDelimiter;
    std::string FEndMarker;
    std::vector<std::string> FParts;
};
