#pragma once
// Stateless helper classes of class methods: number and date texts (TRWStr), paths and the fixed
// folders (TPathFileExt), and command-line switches, rounding, path abbreviation, file lists,
// shell actions, file-type registration, delimiters and the serial-key test (TRWUtils).
// Paths accept "/" and "\" as separators and are built with "/".

#include "DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

class TRWStr
{
public:
    TRWStr() = delete;
    static std::string FormatDateTimeTo(const std::string& format, TDateTime value);
    // The shortest general decimal form of the value (15 significant digits, "." as the decimal
    // point, "E" exponents for very large and very small values).
    static std::string FloatToStr(double value);
    // FloatToStr; when n > 0 a "." is appended if there is none, then "0"s until at least n
    // characters follow the first "."; never shortened.
    static std::string FloatToStrMinDecimals(int n, double value);
};

class TPathFileExt
{
public:
    TPathFileExt() = delete;
    // The folder part (up to the last separator) without that separator; "" without one.
    static std::string ExtractFilePathNoSlash(const std::string& path);
    // The name part cut before its FIRST "." (a.b.txt gives a).
    static std::string ExtractFileNameNoExt(const std::string& path);
    // The path with the extension of its name part (from the name's LAST ".") replaced by
    // `extension`, or with `extension` appended when the name has none; "" removes it.
    static std::string ChangeFileExt(const std::string& path, const std::string& extension);
    // "" stays ""; a path ending in a separator stays; otherwise "/" is appended; then trimmed.
    static std::string AddSlash(const std::string& path);
    // "" stays ""; one trailing separator is removed; then trimmed.
    static std::string RemoveSlash(const std::string& path);
    // The program file's folder without trailing separator, and with one.
    static std::string ExeDir();
    static std::string ExeDirWithSlash();
    // The private temporary folder with a trailing "/", created when missing.
    // Throws ETempFolderError when the folder is refused.
    static std::string TempDir();
};

class TRWUtils
{
public:
    TRWUtils() = delete;

    static constexpr const char* kRoundTooFew = "Value rounded to less than no decimals.";
    static constexpr const char* kRoundTooMany = "Value rounded to more than 8 decimals.";
    static constexpr const char* kOutOfRange = "Value out of range.";
    static constexpr const char* kInvalidShellExec = "Invalid use of ShellExec32!";
    static constexpr const char* kShellVerbs[] = {"OPEN", "PRINT", "EXPLORE", "EDIT"};
    // The keys and values RegisterFileType writes, below kClassesRoot and the type name.
    static constexpr const char* kClassesRoot = "HKEY_CLASSES_ROOT\\";
    static constexpr const char* kDefaultIconKey = "\\DefaultIcon";
    static constexpr const char* kOpenKey = "\\Shell\\Open";
    static constexpr const char* kOpenCaption = "&Open";
    static constexpr const char* kOpenCommandKey = "\\Shell\\Open\\Command";
    static constexpr const char* kOpenCommandTail = "\" \"%1\"";
    // Results of ShellExec32: above 32 the shell acted; 32 or less it failed.
    static constexpr uint16_t kShellExecDone = 42;
    static constexpr uint16_t kShellExecFailed = 31;

    // The argument after the last argument equal (trimmed, ASCII upper-cased) to the upper-cased
    // switch; the last argument is never taken as a switch. `defaultValue` without a match.
    static std::string SwitchValue(const std::string& switchName, const std::string& defaultValue);
    // The same on the given command line (element 0 is the program).
    static std::string SwitchValue(const std::vector<std::string>& arguments, const std::string& switchName,
                                   const std::string& defaultValue);

    // Rounds half away from zero to 0..8 decimals. Throws EConvertError kRoundTooFew /
    // kRoundTooMany for other decimals, and kOutOfRange when the scaled value does not fit a
    // 32-bit signed integer.
    static double RoundTo(double value, int decimals);
    // value * 10^n (n > 0), value / 10^-n (n < 0), value (n = 0).
    static double Power10(int n, double value);
    // Replaces leading folders by "..." until the path fits `maxLength`; the file name is never
    // shortened, and an entry at the top of the tree ("/name", "C:\name") keeps its root.
    static std::string AbbreviatePath(const std::string& path, int maxLength);

    // Clears `list`; adds every entry of the folder whose name matches the mask ("*" and "?",
    // letter case ignored), folders included, bare or prefixed by the folder and "/". True when
    // at least one matched. An empty folder name lists nothing.
    static bool ListFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list,
                          bool withPaths);
    static void ListFilesAndNames(const std::string& folder, const std::string& mask,
                                  std::vector<std::string>& paths, std::vector<std::string>& names);

    // Performs "OPEN", "PRINT", "EXPLORE" or "EDIT" (any case) on the target through the shell
    // seam, the target passed as one argument: as it stands when a file or folder of that exact
    // path exists (a name may begin or end with a blank), else trimmed. Another verb shows kInvalidShellExec
    // and returns 0; a failure shows the reason and returns kShellExecFailed; success kShellExecDone.
    static uint16_t ShellExec32(const std::string& verb, const std::string& file);

    // Registers the extension with a type name, description, icon and open command in the
    // program's registry layer under HKEY_CLASSES_ROOT; does nothing when the extension's key
    // exists and `force` is false. False when a key could not be written.
    static bool RegisterFileType(const std::string& extension, const std::string& typeName,
                                 const std::string& description, const std::string& programPath,
                                 int iconIndex, bool force);

    // Letters, digits, "_" and the blank are not delimiters; every other character is.
    static bool IsDelimiter(char c);
    // Every delimiter replaced by `c`, and the result wrapped in `c`.
    static std::string SpaceDelimit(const std::string& text, char c);
    // The distinct delimiters of the text in order of first appearance; a character beyond ASCII
    // (every one is a delimiter) is given whole, all of its UTF-8 bytes.
    static std::string DelimiterSet(const std::string& text);
    // The trimmed text is exactly 20 digits.
    static bool IsSerialKey(const std::string& text);

    // Match of a name against a file mask, letter case (ASCII) ignored: "*" any run of characters,
    // "?" one character, "[...]" one character of a set ("a-z" ranges, "!" first negates);
    // "*.*" matches every name, also one without a dot.
    static bool MatchesMask(const std::string& name, const std::string& mask);
};
