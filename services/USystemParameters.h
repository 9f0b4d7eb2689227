#pragma once
// The program's settings: registered (section, key) pairs with a default and a current value.
// Stored settings (kind 2) are read from the INI file at start and written back at exit;
// run-time settings (kind 1) never touch the file. Used on the user-interface thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TSystemParameter
{
public:
    static constexpr uint8_t kRunTime = 1;
    static constexpr uint8_t kStored = 2;
    static constexpr const char* kYes = "YES";
    static constexpr const char* kNo = "NO";

    TSystemParameter(std::string section, std::string key, std::string defaultValue, uint8_t kind);
    // True when the value's first character, upper-cased, is "Y", "T" or "1".
    bool AsBoolean() const;
    // "YES" or "NO".
    void SetBoolean(bool flag);

    std::string Section;
    std::string Key;
    std::string Default;
    std::string Value;
    uint8_t Kind;

private:
    friend class TSystemParameterSet;
    // Set when a failed read of the file never reached this setting: the value it had then is
    // kept in FUnreadValue, and an unchanged value is not written back over the file's.
    bool FUnread = false;
    std::string FUnreadValue;
};

class TSystemParameterSet
{
public:
    static constexpr const char* kIniExtension = ".INI";
    static constexpr const char* kUnableToAccess = "Unable to access INI file!\\n\\r";
    static constexpr const char* kUnableToWrite = "Unable to write to ";
    static constexpr size_t kMaxValueLength = 1023;

    // `fileName` is trimmed; empty means the program's path with its extension replaced by ".INI".
    explicit TSystemParameterSet(const std::string& fileName = "");

    const std::string& FileName() const { return FFileName; }
    // The registered setting, or a new one with value = default appended. A pair registered
    // before is returned unchanged.
    TSystemParameter* Register(const std::string& section, const std::string& key,
                               const std::string& defaultValue, uint8_t kind);
    // Exact comparison (letter case counts); nullptr when absent.
    TSystemParameter* Find(const std::string& section, const std::string& key) const;
    // The value, "" when not registered.
    std::string GetValue(const std::string& section, const std::string& key) const;
    TSystemParameter* Items(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
    int Count() const { return static_cast<int>(FItems.size()); }

    // Reads every stored setting from one read of the file (the default when the key is absent;
    // values cut to 1023 characters). A file that cannot be read leaves every setting as it was,
    // silently apart from a debugger-output line.
    void Load();
    // Writes every stored setting, except those a failed Load never read and that kept their
    // value since, with one read and one write of the file. Throws Exception kUnableToWrite +
    // file name when the file cannot be read or written; the file is then unchanged.
    void Save();

private:
    std::string FFileName;
    std::vector<std::unique_ptr<TSystemParameter>> FItems;
};
