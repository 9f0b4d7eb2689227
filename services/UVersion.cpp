/*
 * Builds a TVersionInformation from the program's version resource when it is constructed: the two
 * 32-bit file-version words are split into four numbers, the flags are masked, and the strings are
 * looked up in one string block. The date and size methods query the program file again on each
 * call, and BuildStamp joins the two. IsDebugBuild builds a fresh object, so the resource is read
 * again on every call.
 */
#include "UVersion.h"

#include "DateTime.h"
#include "ProgramFile.h"
#include "URWUtils.h"
#include "VersionResource.h"

TVersionInformation::TVersionInformation()
{
    ReadVersionResource();
}

void TVersionInformation::ReadVersionResource()
{
    // Every field is cleared first, so a missing resource or string block leaves the fields empty
    // rather than holding values from an earlier read.
    Major = Minor = Release = Build = "";
    IsDebug = IsPreRelease = IsPrivateBuild = IsSpecialBuild = false;
    CompanyName = ProductName = FileDescription = FileVersion = LegalCopyright = "";
    TVersionResourceSource& source = VersionResource();
    if (source.InfoSize() == 0)
        return;
    const TVersionResource r = source.Read();
    // Each 32-bit word holds two 16-bit numbers; for example, FileVersionMS 0x00020005 gives Major
    // "2" and Minor "5".
    Major = std::to_string(r.FileVersionMS >> 16);
    Minor = std::to_string(r.FileVersionMS & 0xFFFF);
    Release = std::to_string(r.FileVersionLS >> 16);
    Build = std::to_string(r.FileVersionLS & 0xFFFF);
    // A flag counts only when the mask marks its bit as valid.
    const uint32_t flags = r.FileFlags & r.FileFlagsMask;
    IsDebug = (flags & VS_FF_DEBUG) != 0;
    IsPreRelease = (flags & VS_FF_PRERELEASE) != 0;
    IsPrivateBuild = (flags & VS_FF_PRIVATEBUILD) != 0;
    IsSpecialBuild = (flags & VS_FF_SPECIALBUILD) != 0;
    const auto block = r.StringBlocks.find(kStringBlock);
    if (block == r.StringBlocks.end())
        return;
    auto read = [&](const char* name) {
        const auto it = block->second.find(name);
        return it == block->second.end() ? std::string() : it->second;
    };
    CompanyName = read(kCompanyName);
    ProductName = read(kProductName);
    FileDescription = read(kFileDescription);
    FileVersion = read(kFileVersion);
    LegalCopyright = read(kLegalCopyright);
}

std::string TVersionInformation::VersionString() const
{
    return Major + "." + Minor + "." + Release + kBuildLead + Build + ")";
}

std::string TVersionInformation::ExeFileDate(const std::string& format) const
{
    return ExeFileDate(format, FormatSettings());
}

std::string TVersionInformation::ExeFileDate(const std::string& format, const TFormatSettings& settings) const
{
    const TFileFacts facts = FileFacts(ProgramFilePath());
    if (!facts.Exists)
        return "";
    return FormatDateTime(format, facts.Modified, settings);
}

std::string TVersionInformation::ExeFileSizeKB() const
{
    const TFileFacts facts = FileFacts(ProgramFilePath());
    // Rounds down to whole KiB: a 1500-byte file gives "1KB", and a file under 1024 bytes gives
    // "".
    if (!facts.Exists || facts.Size / 1024 == 0)
        return "";
    return std::to_string(facts.Size / 1024) + kSizeUnit;
}

std::string TVersionInformation::BuildStamp() const
{
    // When the program file is not found, both parts are empty and the result is " ()".
    return ExeFileDate(kBuildStampDateFormat) + " (" + ExeFileSizeKB() + ")";
}

std::string TVersionInformation::ExeBaseName()
{
    return TPathFileExt::ExtractFileNameNoExt(ProgramFilePath());
}

bool UVersion::IsDebugBuild()
{
    return TVersionInformation().IsDebug;
}
