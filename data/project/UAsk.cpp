#include "UAsk.h"

#include "Clock.h"
#include "ConvertError.h"
#include "TimeZone.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>

namespace
{

constexpr int64_t kTimeScale = 10000000000; // 10^10: time values per day
constexpr int32_t kRandomLimit = 99998;
constexpr const char* kInvalidFloat = "' is not a valid floating point value";

// One per process: the last key's ordering value and text, and the random source.
struct TKeyMaker {
    std::mutex Lock;
    bool HasLast = false;
    int64_t LastValue = 0;                 // day x 10^10 + time value of the last key
    std::string LastKey;                   // its first 15 characters
    std::function<int32_t()> RandomSource; // replaces the generator when set
    std::mt19937 Random{static_cast<std::mt19937::result_type>(
        std::random_device{}() ^
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()))};
};

TKeyMaker& KeyMaker()
{
    static TKeyMaker maker;
    return maker;
}

// Decimal digits of a value, its first `width` characters, padded on the right with "0".
std::string LeftDigits(int64_t value, std::size_t width)
{
    std::string text = std::to_string(value);
    text.resize(width, '0');
    return text;
}

bool IsSerialKey(const std::string& key)
{
    if (key.size() != kSerialKeyLength)
        return false;
    for (char c : key)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

std::string TAbstractSerialKey::FormatKey(int64_t day, int64_t timeValue, int32_t random)
{
    std::string time = std::to_string(timeValue);
    if (time.size() < 10)
        time.insert(0, 10 - time.size(), '0');
    return LeftDigits(day, 5) + time + LeftDigits(random, 5);
}

std::string TAbstractSerialKey::AskNow()
{
    // One reading gives both the day and the time of day, so a key made at midnight
    // cannot pair the old day with the new time.
    const TDateTime now = NowUTC();
    const double wholeDays = std::trunc(now);
    const auto day = static_cast<int64_t>(wholeDays);
    const auto time = static_cast<int64_t>(std::trunc((now - wholeDays) * static_cast<double>(kTimeScale)));
    const int64_t reading = day * kTimeScale + time;

    TKeyMaker& maker = KeyMaker();
    std::lock_guard<std::mutex> guard(maker.Lock);
    // The smallest counter that puts the key after the previous one: 0 when the clock
    // has moved on, else one past the previous key, however fine or coarse the clock.
    const int64_t value = maker.HasLast && reading <= maker.LastValue ? maker.LastValue + 1 : reading;
    const int64_t keyDay = value / kTimeScale;
    const int64_t keyTime = value % kTimeScale; // a time part of ten digits carries into the day
    const int32_t random = maker.RandomSource
                               ? maker.RandomSource()
                               : std::uniform_int_distribution<int32_t>(0, kRandomLimit)(maker.Random);
    const std::string key = FormatKey(keyDay, keyTime, random);
    const std::string order = key.substr(0, kSerialKeyOrderLength);
    if (maker.HasLast && order <= maker.LastKey)
        throw EConvertError(kAskNowOutOfOrder);
    if (key.find('.') != std::string::npos)
        throw EConvertError(kAskNowBadCharacter);
    maker.HasLast = true;
    maker.LastValue = value;
    maker.LastKey = order;
    return key;
}

std::string TAbstractSerialKey::EnsureKey(const std::string& key)
{
    return key.empty() ? AskNow() : key;
}

bool TAbstractSerialKey::IsKey(const std::string& key)
{
    return IsSerialKey(key);
}

TDateTime TAbstractSerialKey::KeyToUTC(const std::string& key)
{
    if (!IsSerialKey(key))
        throw EConvertError("'" + key + kInvalidFloat);
    int64_t day = 0;
    int64_t time = 0;
    std::from_chars(key.data(), key.data() + 5, day);
    std::from_chars(key.data() + 5, key.data() + kSerialKeyOrderLength, time);
    return static_cast<double>(day) + static_cast<double>(time) / static_cast<double>(kTimeScale);
}

TDateTime TAbstractSerialKey::KeyToLocal(const std::string& key)
{
    return UtcToLocalDateTime(KeyToUTC(key));
}

int TAbstractSerialKey::CompareKeys(const std::string& key1, const std::string& key2)
{
    double t1 = KeyToUTC(key1);
    double t2 = KeyToUTC(key2);
    const TDateTime now = NowUTC();
    // Keys from a clock far ahead are not trusted to be newer.
    if (t1 > now + 1)
        t1 = 0;
    if (t2 > now + 1)
        t2 = 0;
    if (t1 == 0 && t2 == 0)
        return key1 < key2 ? 2 : 1;
    return t1 >= t2 ? 1 : 2;
}

void TAbstractSerialKey::ResetKeyMaker()
{
    TKeyMaker& maker = KeyMaker();
    std::lock_guard<std::mutex> guard(maker.Lock);
    maker.HasLast = false;
    maker.LastValue = 0;
    maker.LastKey.clear();
}

void TAbstractSerialKey::SetRandomSource(std::function<int32_t()> source)
{
    TKeyMaker& maker = KeyMaker();
    std::lock_guard<std::mutex> guard(maker.Lock);
    maker.RandomSource = std::move(source);
}
