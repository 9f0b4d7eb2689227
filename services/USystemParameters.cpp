/*
 * Holds the program's settings as owned entries, each with section, key, default and current value
 * and a kind; Register adds one per section and key, Load fills the stored ones from the profile
 * file and Save writes them back. Only kStored entries touch the file; other kinds keep their
 * registered value. Entries that Load could not read are left out of Save until their value
 * changes.
 */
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
    // Only the first character counts, upper-cased: "yes", "True" and "1" give true; "no", "0" and
    // "" give false.
    const char c = UtlStr::UpperCase(Value.substr(0, 1))[0];
    return c == 'Y' || c == 'T' || c == '1';
}

void TSystemParameter::SetBoolean(bool flag)
{
    Value = flag ? kYes : kNo;
}

TSystemParameterSet::TSystemParameterSet(const std::string& fileName) : FFileName(UtlStr::Trim(fileName))
{
    if (FFileName.empty())
        FFileName = TPathFileExt::ChangeFileExt(ProgramFilePath(), kIniExtension);
}

TSystemParameter* TSystemParameterSet::Register(const std::string& section, const std::string& key,
                                                const std::string& defaultValue, uint8_t kind)
{
    // A second registration of the same section and key returns the first entry and ignores the
    // new default and kind.
    if (TSystemParameter* existing = Find(section, key))
        return existing;
    // Each entry sits in its own unique_ptr, so pointers returned earlier stay valid as FItems
    // grows.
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
    // The file is read once, whatever its size and the number of settings.
    std::string text;
    const bool read = ProfileFiles().Load(FFileName, text);
    if (!read)
        OutputDebugString(kUnableToAccess);
    // An unreadable file still parses as empty text, but then no entry is read from it.
    const TIniText ini(read ? text : std::string());
    for (const auto& item : FItems) {
        if (item->Kind != TSystemParameter::kStored)
            continue;
        if (read) {
            std::string value = item->Default;
            ini.Read(item->Section, item->Key, value);
            // The default is the starting value, so a key missing from the file keeps it; values
            // are cut to kMaxValueLength characters.
            item->Value = value.substr(0, kMaxValueLength);
            item->FUnread = false;
        } else {
            // Remembers the value at the failed load so that Save can tell whether it changed
            // since.
            item->FUnread = true;
            item->FUnreadValue = item->Value;
        }
    }
}

void TSystemParameterSet::Save()
{
    // Read once, every setting written in memory, written once: the file's other lines are kept,
    // and a failure leaves the file as it was.
    std::vector<const TSystemParameter*> changed;
    for (const auto& item : FItems)
        if (item->Kind == TSystemParameter::kStored && !(item->FUnread && item->Value == item->FUnreadValue))
            changed.push_back(item.get());
    if (changed.empty())
        return;
    TProfileFiles& files = ProfileFiles();
    std::string text;
    // The file is loaded again rather than reusing Load's text, so lines changed in it since then
    // are kept; a file that cannot be loaded now throws before anything is written.
    if (!files.Load(FFileName, text))
        throw Exception(kUnableToWrite + FFileName);
    TIniText ini(text);
    for (const TSystemParameter* item : changed)
        ini.Write(item->Section, item->Key, item->Value);
    if (!files.Store(FFileName, ini.Text()))
        throw Exception(kUnableToWrite + FFileName);
}
