#include "USystemParameters.h"

#include "DebugOutput.h"
#include "Exception.h"
#include "IniFile.h"
#include "ProgramFile.h"
#include "URWUtils.h"
#include "UtlStr.h"

TSystemParameter::TSystemParameter(std::string section, std::string key, std::string defaultValue,
                                   uint8_t kind)
    : Section(std::move(section)), Key(std::move(key)), Default(std::move(defaultValue)), Value(Default),
      Kind(kind)
{
}

bool TSystemParameter::AsBoolean() const
{
    if (Value.empty())
        return false;
    const char c = UtlStr::UpperCase(Value.substr(0, 1))[0];
    return c == 'Y' || c == 'T' || c == '1';
}

void TSystemParameter::SetBoolean(bool flag)
{
    Value = flag ? "YES" : "NO";
}

TSystemParameterSet::TSystemParameterSet(const std::string& fileName) : FFileName(UtlStr::Trim(fileName))
{
    if (FFileName.empty())
        FFileName = TPathFileExt::ChangeFileExt(ProgramFilePath(), kIniExtension);
}

TSystemParameter* TSystemParameterSet::Register(const std::string& section, const std::string& key,
                                                const std::string& defaultValue, uint8_t kind)
{
    if (TSystemParameter* existing = Find(section, key))
        return existing;
    FItems.push_back(std::make_unique<TSystemParameter>(section, key, defaultValue, kind));
    return FItems.back().get();
}

TSystemParameter* TSystemParameterSet::Find(const std::string& section, const std::string& key) const
{
    for (const auto& item : FItems)
        if (item->Section == section && item->Key == key)
            return item.get();
    return nullptr;
}

std::string TSystemParameterSet::GetValue(const std::string& section, const std::string& key) const
{
    const TSystemParameter* item = Find(section, key);
    return item ? item->Value : std::string();
}

void TSystemParameterSet::Load()
{
    TProfileFiles& files = ProfileFiles();
    bool failed = false;
    for (const auto& item : FItems) {
        if (item->Kind != TSystemParameter::kStored)
            continue;
        if (!failed) {
            std::string value;
            if (files.ReadString(FFileName, item->Section, item->Key, item->Default, value)) {
                item->Value = value.substr(0, kMaxValueLength);
                item->FUnread = false;
                continue;
            }
            failed = true;
            OutputDebugString(kUnableToAccess);
        }
        item->FUnread = true;
        item->FUnreadValue = item->Value;
    }
}

void TSystemParameterSet::Save()
{
    TProfileFiles& files = ProfileFiles();
    for (const auto& item : FItems) {
        if (item->Kind != TSystemParameter::kStored)
            continue;
        if (item->FUnread && item->Value == item->FUnreadValue)
            continue;
        if (!files.WriteString(FFileName, item->Section, item->Key, item->Value))
            throw Exception(kUnableToWrite + FFileName);
    }
}
