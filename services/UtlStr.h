#pragma once
// String helpers: filling texts to a width, replacing, time-stamp keys, and the ASCII-only
// trimming, upper-casing and case-insensitive comparison the whole program uses.
// Texts are byte strings; positions and widths count bytes.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace UtlStr
{

inline constexpr const char* kUnit = "UtlStr";
inline constexpr const char* kReplaceAll = "ReplaceAll";
inline constexpr const char* kReplaceAllEndless = "Replacing never ends, replaced in one pass: ";

// Removes every character of code 32 or less from both ends (or one end).
std::string Trim(const std::string& text);
std::string TrimLeft(const std::string& text);
std::string TrimRight(const std::string& text);
// Upper- and lower-casing of the letters a-z / A-Z only.
std::string UpperCase(const std::string& text);
std::string LowerCase(const std::string& text);
// Equal when upper-cased (ASCII) copies are equal.
bool SameText(const std::string& a, const std::string& b);
// <0, 0, >0 comparing upper-cased (ASCII) copies byte by byte.
int CompareText(const std::string& a, const std::string& b);

// Blanks appended until the length is at least n, then cut to the first n characters.
std::string PadRight(const std::string& text, int n);
std::string PadRightWith(const std::string& text, int n, char c);
// `c` prepended until the length is at least n, then cut to the FIRST n characters.
std::string PadLeftWith(const std::string& text, int n, char c);
// n minus the length blanks prepended (none for a longer text), then cut to the first n characters.
std::string PadLeft(const std::string& text, int n);
std::string ReplaceChar(const std::string& text, char oldChar, char newChar);

// Hands out time-stamp keys: 20 digits of the current local time, the day number (days since
// 0001-01-01 plus one) padded on the right with "0" to ten digits, then the milliseconds since
// midnight padded on the left with "0" to ten digits, so that keys of one day sort by time.
// Strictly increasing for one maker: a stamp not after the last one becomes the last one plus one
// millisecond. Thread-safe.
class TTimeStampKeys
{
public:
    std::string Next();
    // Forgets the last stamp, as at program start.
    void Reset();

private:
    std::mutex FLock;
    int64_t FLastDay = 0;
    int64_t FLastMs = -1;
};

// The program's key maker, from program start to exit.
TTimeStampKeys& TimeStampKeys();
// TimeStampKeys().Next().
std::string TimeStampKey();

// The new prefix + the text after its first old-prefix-length characters (not tested to begin
// with the old prefix).
std::string ReplacePrefix(const std::string& text, const std::string& oldPrefix,
                          const std::string& newPrefix);
std::string LeftStr(const std::string& text, int n);
std::string IntToStrPadLeft(int64_t number, int n, char c);
std::string IntToStrPadRight(int64_t number, int n, char c);
// IntToStrPadLeft(number, 10, '0').
std::string IntToStr10(int64_t number);

// Replaces the first occurrence of `oldText` and searches again from the start until none is
// left. When `newText` contains `oldText` the search goes on after each inserted text instead, so
// that it ends. A replacement can also recreate `oldText` without `newText` containing it
// ("aab", "ab", "bbaa" never ends): after (length of the text + 1)^2 replacements the result is
// one left-to-right pass over the original text instead, and the case is reported to the
// program's exception log. An empty `oldText` changes nothing.
std::string ReplaceAll(const std::string& text, const std::string& oldText, const std::string& newText);
// ReplaceAll on upper-cased copies of all three; the result is upper case.
std::string ReplaceAllUpper(const std::string& text, const std::string& oldText, const std::string& newText);

// Item i (0-based) of the comma list between the first "(" and the first ")" of the text (from
// the start when there is no "("; no items when there is no ")"), as a 32-bit integer; 0 when
// there is no item i or it is not a whole number. Items are trimmed; double-quoted items allowed.
int32_t ParenListInt(const std::string& text, int i);

// The trimmed text as a 32-bit decimal integer with an optional sign, or `defaultValue` when it is
// not one (empty, other characters, out of range).
int32_t StrToIntDef(const std::string& text, int32_t defaultValue);

// The items of a string list's comma text: items are separated by a comma or by characters of
// code 32 or less (blanks around a comma belong to the separator); an item that starts with a
// double quote runs to the next lone quote ("" inside stands for one quote) and keeps its commas
// and blanks. Two commas give an empty item between them, a comma at the very end an empty last
// item; an empty or blank text gives no items.
std::vector<std::string> CommaTextItems(const std::string& text);
// A string list's comma text: the entries joined by ","; an entry that holds a blank, a control
// character, a comma or a double quote is enclosed in double quotes with inner quotes doubled. A
// list of one empty entry gives the two characters of an empty quoted string. CommaTextItems reads
// the result back into the entries.
std::string CommaText(const std::vector<std::string>& entries);

} // namespace UtlStr
