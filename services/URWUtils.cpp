/*
 * Implements the class-method helpers: number texts, path pieces, command-line switches, rounding,
 * path abbreviation, wildcard matching, folder listing, shell actions, file-type registration and
 * delimiter scans. No method keeps state between calls; outside effects go through the accessors
 * FileSystem, Shell, Registry, TempFolder, ProgramFilePath and ProgramArguments. Both listing
 * methods filter FolderEntries through MatchesMask, which hands each mask element other than "*"
 * to MaskElementTakes.
 */
#include "URWUtils.h"

#include "AsciiText.h"
#include "ClassExceptions.h"
#include "FileSystem.h"
#include "Gateway.h"
#include "ProgramFile.h"
#include "Registry.h"
#include "Shell.h"
#include "TempFolder.h"
#include "UtlStr.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <limits>
#include <string_view>
#include <vector>

std::string TRWStr::FormatDateTimeTo(const std::string& format, TDateTime value)
{
    return FormatDateTime(format, value);
}

std::string TRWStr::FloatToStr(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    char buffer[64];
    // %.15G keeps 15 significant digits, drops trailing zeros and uses an upper-case exponent when
    // the exponent is below -4 or at least 15, so 1e20 first reads "1E+20".
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    std::string text = buffer;
    const size_t e = text.find('E');
    if (e == std::string::npos)
        return text;
    // "1.5E+20" -> "1.5E20", "1E-05" -> "1E-5"
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        if (exponent[0] == '-')
            sign = "-";
        exponent.erase(0, 1);
    }
    // Strips the zero padding C gives the exponent ("05" becomes "5") but keeps at least one
    // digit.
    while (exponent.size() > 1 && exponent[0] == '0')
        exponent.erase(0, 1);
    return mantissa + "E" + sign + exponent;
}

std::string TRWStr::FloatToStrMinDecimals(int n, double value)
{
    std::string text = FloatToStr(value);
    if (n <= 0)
        return text;
    size_t dot = text.find('.');
    if (dot == std::string::npos) {
        text += '.';
        dot = text.size() - 1;
    }
    // Every character after the dot counts, so nothing is appended once there are n or more; 2.5
    // with n = 3 gives "2.500", 3 with n = 2 gives "3.00".
    while (text.size() - dot - 1 < static_cast<size_t>(n))
        text += '0';
    return text;
}

std::string TPathFileExt::ExtractFilePathNoSlash(const std::string& path)
{
    return FolderOfPath(path);
}

std::string TPathFileExt::ExtractFileNameNoExt(const std::string& path)
{
    const std::string name = FileNameOfPath(path);
    // Without a dot find gives npos and the whole name is kept; a name starting with a dot gives
    // "".
    return name.substr(0, name.find('.'));
}

std::string TPathFileExt::ChangeFileExt(const std::string& path, const std::string& extension)
{
    const size_t dot = ExtensionStart(path);
    // "a/b" with ".txt" gives "a/b.txt"; "a/b.doc" gives "a/b.txt", the cut falling on the dot
    // itself.
    if (dot == std::string::npos)
        return path + extension;
    return path.substr(0, dot) + extension;
}

std::string TPathFileExt::AddSlash(const std::string& path)
{
    if (path.empty())
        return path;
    // A path already ending in "/" or "\" keeps that separator, so no second one is added.
    if (IsPathSeparator(path.back()))
        return UtlStr::Trim(path);
    return UtlStr::Trim(path + "/");
}

std::string TPathFileExt::RemoveSlash(const std::string& path)
{
    if (path.empty())
        return path;
    // Only one separator is removed: "a//" gives "a/".
    if (IsPathSeparator(path.back()))
        return UtlStr::Trim(path.substr(0, path.size() - 1));
    return UtlStr::Trim(path);
}

std::string TPathFileExt::ExeDir()
{
    return ExtractFilePathNoSlash(ProgramFilePath());
}

std::string TPathFileExt::ExeDirWithSlash()
{
    return ExeDir() + "/";
}

std::string TPathFileExt::TempDir()
{
    return TempFolder().Path() + "/";
}

std::string TRWUtils::SwitchValue(const std::string& switchName, const std::string& defaultValue)
{
    return SwitchValue(ProgramArguments(), switchName, defaultValue);
}

std::string TRWUtils::SwitchValue(const std::vector<std::string>& arguments, const std::string& switchName,
                                  const std::string& defaultValue)
{
    std::string result = defaultValue;
    const std::string wanted = UtlStr::UpperCase(switchName);
    // Starts at 1 to skip the program and stops before the last element, so arguments[i + 1]
    // always exists; a later match overwrites an earlier one, so "-x 1 -x 2" gives "2". The value
    // is returned untrimmed.
    for (size_t i = 1; i + 1 < arguments.size(); ++i)
        if (UtlStr::UpperCase(UtlStr::Trim(arguments[i])) == wanted)
            result = arguments[i + 1];
    return result;
}

double TRWUtils::Power10(int n, double value)
{
    double factor = 1;
    // Each product is an exact power of ten up to 10^22, and a negative n divides by that factor
    // instead of multiplying by an inexact tenth.
    for (int i = 0; i < std::abs(n); ++i)
        factor *= 10;
    if (n > 0)
        return value * factor;
    if (n < 0)
        return value / factor;
    return value;
}

double TRWUtils::RoundTo(double value, int decimals)
{
    if (decimals < 0)
        throw EConvertError(kRoundTooFew);
    if (decimals > 8)
        throw EConvertError(kRoundTooMany);
    // f is 10^decimals, from 1 to 100000000.
    const double f = Power10(decimals, 1);
    // Rounding the magnitude and restoring the sign rounds halves away from zero on both sides.
    const double y = std::fabs(value) * f + 1e-13;
    // The 1e-13 lifts a scaled value lying a hair below a half over it, as 2.675 * 100 =
    // 267.49999999999997; the bound 2^31 keeps the scaled magnitude in the 32-bit signed range.
    if (!(y < 2147483648.0)) // also catches NaN
        throw EConvertError(kOutOfRange);
    const double whole = std::trunc(y);
    // half is 1 when the fraction is at least 0.5, else 0. For -1.25 with 1 decimal: y is just
    // above 12.5, whole 12, half 1, magnitude 13 / 10 = 1.3, result -1.3.
    const double half = std::trunc((y - whole) * 2);
    const double magnitude = (half + whole) / f;
    return value < 0 ? -magnitude : magnitude;
}

std::string TRWUtils::AbbreviatePath(const std::string& path, int maxLength)
{
    // The path's own separator: "\" for a path written with it only, else "/".
    const char sep =
        (path.find('\\') != std::string::npos && path.find('/') == std::string::npos) ? '\\' : '/';
    const std::string dots = std::string("...") + sep;
    const std::string name = FileNameOfPath(path);
    std::string folder = path.substr(0, path.size() - name.size()); // with its last separator
    std::string drive;
    // A drive "C:" is held apart so it survives until only the root placeholder is left of the
    // folder.
    if (folder.size() > 1 && folder[1] == ':') {
        drive = folder.substr(0, 2);
        folder.erase(0, 2);
    }
    std::string text = path;
    // Each pass drops one more leading folder until the text fits: "C:\P\App\Data\f.txt" becomes
    // "C:\...\App\Data\f.txt", "C:\...\Data\f.txt", "C:\...\f.txt", "...\f.txt", then "f.txt". A
    // negative limit counts as 0, so the loop runs until only the name is left.
    while (!(folder.empty() && drive.empty()) && static_cast<size_t>(std::max(maxLength, 0)) < text.size()) {
        // A folder at the top of the tree keeps its root: without it "/name" would read as a name
        // relative to some other folder.
        if (folder.size() == 1 && IsPathSeparator(folder[0]))
            break;
        // Only the root and the placeholder remain: the drive and the root go together.
        if (folder == sep + dots) {
            drive.clear();
            folder = dots;
        } else if (!folder.empty()) {
            std::string lead;
            if (IsPathSeparator(folder[0])) {
                lead = folder.substr(0, 1);
                folder.erase(0, 1);
            }
            // A folder part already starting with the placeholder loses those four characters, so
            // the next cut removes a real folder instead of adding a second "...".
            if (!folder.empty() && folder[0] == '.')
                folder.erase(0, std::min<size_t>(4, folder.size()));
            const size_t first = folder.find_first_of("/\\");
            // Without another separator the last folder is gone and the folder part becomes empty.
            folder = first == std::string::npos ? "" : dots + folder.substr(first + 1);
            folder = lead + folder;
        } else {
            // Folder part used up but a drive left, as in "C:f.txt": the drive goes last.
            drive.clear();
        }
        text = drive + folder + name;
    }
    return text;
}

namespace
{

// Whether the mask element at m (one character, "?" or a "[...]" set) takes the name's character;
// `next` receives where the following element starts. A set holds characters and ranges "a-z"; a
// leading "!" negates it; a "[" without its "]" stands for itself.
bool MaskElementTakes(const std::string& mask, size_t m, char c, size_t& next)
{
    // Both sides are ASCII upper-cased, so case never decides a match.
    const char u = AsciiUpper(c);
    if (mask[m] == '[') {
        const size_t close = mask.find(']', m + 1);
        if (close != std::string::npos) {
            next = close + 1;
            size_t i = m + 1;
            // "[!]" is an empty negated set and takes any character.
            const bool negate = i < close && mask[i] == '!';
            if (negate)
                ++i;
            bool found = false;
            for (; i < close; ++i) {
                // A range needs a character after the "-" before "]"; in "[a-]" the "-" is an
                // ordinary member.
                if (i + 2 < close && mask[i + 1] == '-') {
                    found = found || (u >= AsciiUpper(mask[i]) && u <= AsciiUpper(mask[i + 2]));
                    i += 2;
                } else {
                    found = found || u == AsciiUpper(mask[i]);
                }
            }
            // found != negate inverts the result for a negated set.
            return found != negate;
        }
    }
    // Plain characters, "?" and an unclosed "[" take one mask character.
    next = m + 1;
    return mask[m] == '?' || AsciiUpper(mask[m]) == u;
}

} // namespace

bool TRWUtils::MatchesMask(const std::string& name, const std::string& mask)
{
    // "*.*" is every name, with or without a dot.
    if (mask == "*.*")
        return true;
    // Iterative wildcard match with one backtracking point for the last "*".
    size_t n = 0, m = 0, starM = std::string::npos, starN = 0;
    while (n < name.size()) {
        size_t next = 0;
        // A "*" never reaches MaskElementTakes; it is handled by the two branches below.
        if (m < mask.size() && mask[m] != '*' && MaskElementTakes(mask, m, name[n], next)) {
            ++n;
            m = next;
        } else if (m < mask.size() && mask[m] == '*') {
            // The star is first tried as matching nothing.
            starM = m++;
            starN = n;
        } else if (starM != std::string::npos) {
            // On a mismatch after a star, the star takes one more name character and the elements
            // after it are retried; "a*c" on "abxc" grows the star over "b" and "x" before "c"
            // matches.
            m = starM + 1;
            n = ++starN;
        } else {
            // No star to fall back on: the mismatch is final.
            return false;
        }
    }
    // Trailing stars match an empty rest, so "abc*" matches "abc".
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

bool TRWUtils::ListFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list,
                         bool withPaths)
{
    list.clear();
    // An empty folder name is refused before FolderEntries is asked, with the list already
    // cleared.
    if (folder.empty())
        return false;
    // AddSlash keeps a separator the folder already ends with, so the joined path never doubles
    // it.
    const std::string prefix = TPathFileExt::AddSlash(folder);
    for (const std::string& name : FolderEntries(folder))
        if (MatchesMask(name, mask))
            list.push_back(withPaths ? prefix + name : name);
    return !list.empty();
}

void TRWUtils::ListFilesAndNames(const std::string& folder, const std::string& mask,
                                 std::vector<std::string>& paths, std::vector<std::string>& names)
{
    paths.clear();
    names.clear();
    if (folder.empty())
        return;
    const std::string prefix = TPathFileExt::AddSlash(folder);
    for (const std::string& name : FolderEntries(folder))
        if (MatchesMask(name, mask)) {
            // paths and names stay parallel: entry i of each comes from the same folder entry.
            paths.push_back(prefix + name);
            names.push_back(name);
        }
}

uint16_t TRWUtils::ShellExec32(const std::string& verb, const std::string& file)
{
    const std::string upper = UtlStr::UpperCase(verb);
    // The array holds const char*, and std::find compares each with the std::string by content
    // through operator==.
    if (std::find(std::begin(kShellVerbs), std::end(kShellVerbs), upper) == std::end(kShellVerbs)) {
        ShowMessage(kInvalidShellExec);
        return 0;
    }
    // Trimming tidies a typed target; a file or folder that exists as it stands is that path
    // exactly, blanks at the ends of its name included.
    const bool exact = !file.empty() && (FileSystem().Exists(file) || FileSystem().FolderExists(file));
    std::string error;
    // A target that exists as given is passed untouched; only an unmatched text is trimmed.
    // Perform fills error on failure, which is shown as it comes.
    if (!Shell().Perform(upper, exact ? file : UtlStr::Trim(file), error)) {
        MessageBox(error, "", mtInformation, mbOK);
        return kShellExecFailed;
    }
    return kShellExecDone;
}

bool TRWUtils::RegisterFileType(const std::string& extension, const std::string& typeName,
                                const std::string& description, const std::string& programPath, int iconIndex,
                                bool force)
{
    const std::string root = kClassesRoot;
    TRegistry& registry = Registry();
    // An existing extension key is kept unless forced, and counts as success.
    if (registry.KeyExists(root + extension) && !force)
        return true;
    // With programPath C:\p.exe the command value is "C:\p.exe" "%1", quoting both the program and
    // the document path; the icon value is "C:\p.exe,0" for iconIndex 0.
    const std::pair<std::string, std::string> keys[] = {
        {extension, typeName},
        {typeName, description},
        {typeName + kDefaultIconKey, programPath + "," + std::to_string(iconIndex)},
        {typeName + kOpenKey, kOpenCaption},
        {typeName + kOpenCommandKey, "\"" + programPath + kOpenCommandTail},
    };
    std::string error;
    // Stops at the first failed write; keys written before it are not undone.
    for (const auto& [key, value] : keys)
        if (!registry.WriteDefault(root + key, value, error))
            return false;
    // The desktop reads no associations from this registry, so there is nobody to notify.
    return true;
}

bool TRWUtils::IsDelimiter(char c)
{
    // A char of 0x80 or above is negative where char is signed and matches no range, so every byte
    // of a UTF-8 sequence counts as a delimiter.
    return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
             c == ' ');
}

std::string TRWUtils::SpaceDelimit(const std::string& text, char c)
{
    std::string result = text;
    for (char& ch : result)
        if (IsDelimiter(ch))
            ch = c;
    // "a,b" with ' ' gives " a b ".
    return c + result + c;
}

std::string TRWUtils::DelimiterSet(const std::string& text)
{
    // A character beyond ASCII is all of its UTF-8 bytes: a lead byte and the continuation bytes
    // that follow it (at most three). A byte that begins no character stands for itself.
    std::vector<std::string_view> seen;
    std::string set;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        // Only a lead byte of 0xC0 or above gathers continuation bytes; a stray continuation byte
        // is taken alone.
        if (lead >= 0xC0)
            while (length < 4 && i + length < text.size() &&
                   (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
                ++length;
        // The view points into `text`, which outlives `seen`.
        const std::string_view character(text.data() + i, length);
        i += length;
        // Duplicates are compared as whole characters, so a two-byte character that appears twice
        // is given once.
        if (!IsDelimiter(character[0]) || std::find(seen.begin(), seen.end(), character) != seen.end())
            continue;
        seen.push_back(character);
        set += character;
    }
    return set;
}

bool TRWUtils::IsSerialKey(const std::string& text)
{
    const std::string key = UtlStr::Trim(text);
    // Exactly 20 characters after trimming, each '0' to '9'; an inner blank fails.
    if (key.size() != 20)
        return false;
    for (char c : key)
        if (c < '0' || c > '9')
            return false;
    return true;
}
