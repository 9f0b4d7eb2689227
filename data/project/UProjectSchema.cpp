#include "UProjectSchema.h"

#include "UAsk.h"

namespace
{

std::string Trimmed(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return text.substr(first, last - first);
}

} // namespace

std::string EnsureSK1Key(const std::string& key)
{
    return TAbstractSerialKey::EnsureKey(key);
}

std::string EnsureSK2Key(const std::string& key)
{
    return TAbstractSerialKey::EnsureKey(key);
}

std::string NewSK5Key()
{
    return TAbstractSerialKey::AskNow();
}

std::string NewSerialKey()
{
    return TAbstractSerialKey::AskNow();
}

std::string MakeUniqueKey(const std::string& key)
{
    const std::string trimmed = Trimmed(key);
    return trimmed.empty() ? TAbstractSerialKey::AskNow() : trimmed;
}
