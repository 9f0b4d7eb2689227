#pragma once
// Serial keys: the 20-digit texts that identify and stamp every stored row. A key
// encodes the UTC date-time at which it was made; within one run every new key sorts
// after the previous one in its first 15 digits, and five random digits keep keys of
// different machines apart.
//
//   positions  contents
//   1 to 5     day part: whole days of the UTC date-time number (days since 1899-12-30),
//              its first five digits padded on the right with "0"
//   6 to 15    time part: Trunc(fraction of the day x 10^10) plus the ordering counter,
//              zero-padded on the left to ten digits
//   16 to 20   random part: 0 to 99998, its digits padded on the right with "0"
//
// The first 15 digits read back as the number DDDDD.TTTTTTTTTT, the UTC date-time at
// which the key was made (give or take the counter in the tenth decimal place).

#include "DateTime.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

inline constexpr std::size_t kSerialKeyLength = 20;
// The part of a key that orders keys and reads back as a date-time.
inline constexpr std::size_t kSerialKeyOrderLength = 15;

// Raised (as EConvertError) when a made key would not sort after the previous one, which
// happens only for dates whose day number does not have five digits.
inline constexpr const char* kAskNowOutOfOrder = "Invalid return value from AskNow[1]";
inline constexpr const char* kAskNowBadCharacter = "Invalid return value from AskNow[2]";

// Class methods only. The key maker's state (the last key and the counter) is one per
// process and lives from program load to exit. May be called from any thread.
class TAbstractSerialKey
{
public:
    // A new key: from one reading of the installed clock, its time part raised by the
    // smallest counter that puts it after the previous key; a time part that reaches ten
    // digits carries into the day part, so the key still reads back as its date-time.
    // Raises EConvertError(kAskNowOutOfOrder) when the order cannot be kept.
    static std::string AskNow();
    // `key` itself, or AskNow when it is empty.
    static std::string EnsureKey(const std::string& key);
    // The UTC date-time number DDDDD.TTTTTTTTTT of a key. Anything other than exactly
    // 20 decimal digits is no key and raises EConvertError.
    static TDateTime KeyToUTC(const std::string& key);
    // The key is exactly 20 decimal digits: one that KeyToUTC reads.
    static bool IsKey(const std::string& key);
    // KeyToUTC converted to local time. Raises as KeyToUTC.
    static TDateTime KeyToLocal(const std::string& key);
    // 1 when key1 is at least as new as key2, else 2. A time more than a day ahead of
    // the clock counts as 0; when both count as 0 the texts decide (2 when key1 sorts
    // first). Raises as KeyToUTC.
    static int CompareKeys(const std::string& key1, const std::string& key2);

    // The key of a day number, a time value (Trunc(fraction x 10^10) plus counter,
    // below 10^10) and a random number, laid out as above.
    static std::string FormatKey(int64_t day, int64_t timeValue, int32_t random);
    // Forgets the previous key, as at program load (for tests that move the clock back).
    static void ResetKeyMaker();
    // Takes the random parts from `source` (0 to 99998 each) instead of the program's generator,
    // until it is given an empty one again: tests that need to know the keys in advance.
    static void SetRandomSource(std::function<int32_t()> source);
};

// Another name for the same class methods.
class TASK : public TAbstractSerialKey
{
};
