#pragma once
// The running program's version information: version numbers, the four build flags and the
// version strings of its version resource, and a few facts about the program file.

#include <string>
#include <vector>

struct TFormatSettings;

class TVersionInformation
{
public:
    // Block of the strings read from the version resource (language 0409, code page 1252).
    static constexpr const char* kStringBlock = "040904E4";
    static constexpr const char* kCompanyName = "CompanyName";
    static constexpr const char* kProductName = "ProductName";
    static constexpr const char* kFileDescription = "FileDescription";
    static constexpr const char* kFileVersion = "FileVersion";
    static constexpr const char* kLegalCopyright = "LegalCopyright";
    static constexpr const char* kBuildLead = " (Build ";
    static constexpr const char* kSizeUnit = "KB";
    static constexpr const char* kBuildStampDateFormat = "DD-MMM-YY";

    TVersionInformation(); // reads the version resource
    // Fills the fields from the installed version resource; leaves them empty and the flags clear
    // when the program file has none.
    void ReadVersionResource();

    // Major + "." + Minor + "." + Release + " (Build " + Build + ")".
    std::string VersionString() const;
    // The program file's date and time in the given format ("" when the file is not found).
    std::string ExeFileDate(const std::string& format) const;
    // The same with these settings' month and day names instead of the program-wide ones.
    std::string ExeFileDate(const std::string& format, const TFormatSettings& settings) const;
    // The program file's size in whole KiB followed by "KB"; "" when that is 0 or no file.
    std::string ExeFileSizeKB() const;
    // ExeFileDate("DD-MMM-YY") + " (" + ExeFileSizeKB() + ")".
    std::string BuildStamp() const;
    // The program file's name without folder, cut before its first ".".
    static std::string ExeBaseName();

    std::string Major, Minor, Release, Build;
    bool IsDebug = false;
    bool IsPreRelease = false;
    bool IsPrivateBuild = false;
    bool IsSpecialBuild = false;
    std::string CompanyName, ProductName, FileDescription, FileVersion, LegalCopyright;
    std::vector<std::string> Extra; // "name=value" lines added by callers
};

namespace UVersion
{
// The debug flag of the program's version resource.
bool IsDebugBuild();
} // namespace UVersion
