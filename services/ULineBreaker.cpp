#include "ULineBreaker.h"

namespace
{

bool Matches(const std::string& marker, char c)
{
    return marker.size() == 1 && marker[0] == c;
}

// `count` characters of `line` from `start`; empty for a count below 1 or a start past the end.
std::string Piece(const std::string& line, size_t start, long count)
{
    if (count <= 0 || start >= line.size())
        return {};
    return line.substr(start, static_cast<size_t>(count));
}

} // namespace

void TLineBreaker::SetDelimiters(const std::string& delimiter, const std::string& endMarker)
{
    FDelimiter = delimiter;
    FEndMarker = endMarker;
}

void TLineBreaker::Break(const std::string& line)
{
    FParts.clear();
    // `start` is the 0-based first character of the current piece; `count` its length so far,
    // -1 right after a delimiter (the increment at the end of each step brings it to 0).
    size_t start = 0;
    long count = 0;
    const size_t length = line.size();
    for (size_t i = 0; i < length; ++i) {
        const char c = line[i];
        if (Matches(FDelimiter, c)) {
            FParts.push_back(Piece(line, start, count));
            start = i + 1;
            count = -1;
        }
        if (i + 1 == length && !Matches(FEndMarker, c))
            FParts.push_back(Piece(line, start, count + 1));
        if (Matches(FEndMarker, c)) {
            FParts.push_back(Piece(line, start, count));
            break;
        }
        ++count;
    }
}
