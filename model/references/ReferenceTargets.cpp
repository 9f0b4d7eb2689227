#include "references/ReferenceTargets.h"

#include "AsciiText.h"
#include "FileSystem.h"
#include "UtlStr.h"

#include <algorithm>

namespace
{

bool IsControl(char c)
{
    const auto code = static_cast<unsigned char>(c);
    return code < 32 || code == 127;
}

bool HasControl(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), IsControl);
}

// The scheme of a URL ("" when the text has none). A name before ":" that a digit follows is a
// host with its port ("localhost:8080"), not a scheme.
std::string SchemeOf(const std::string& text)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !IsAsciiLetter(text[0]))
        return {};
    for (size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.')
            return {};
    }
    if (colon + 1 < text.size() && IsAsciiDigit(text[colon + 1]))
        return {};
    return text.substr(0, colon);
}

} // namespace

namespace UDataStore
{

std::string StoredFileTempName(const std::string& storedName)
{
    std::string base = FileNameOfPath(storedName);
    std::replace_if(base.begin(), base.end(), IsControl, '_');
    base = UtlStr::Trim(base);
    if (base.empty() || base == "." || base == "..")
        return {};
    return "$" + base;
}

bool WebAddressUrl(const std::string& address, std::string& url)
{
    const std::string text = UtlStr::Trim(address);
    if (text.empty() || HasControl(text))
        return false;
    const std::string scheme = SchemeOf(text);
    std::string candidate;
    if (!scheme.empty()) {
        if (!AsciiSameText(scheme, "http") && !AsciiSameText(scheme, "https") &&
            !AsciiSameText(scheme, "ftp"))
            return false;
        candidate = text;
    } else {
        // A text that starts like a path is a file, whatever a browser would make of it.
        if (text[0] == '/' || text[0] == '\\' || text[0] == '~' || text[0] == '.')
            return false;
        candidate = "http://" + text;
    }
    const size_t rest = candidate.find(':') + 1;
    if (candidate.compare(rest, 2, "//") != 0)
        return false;
    const size_t host = rest + 2;
    if (host >= candidate.size() || std::string("/\\?#").find(candidate[host]) != std::string::npos)
        return false;
    url = candidate;
    return true;
}

std::string PercentEncode(const std::string& text, const std::string& keep)
{
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const bool plain = IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '.' || c == '_' ||
                           c == '~' || keep.find(c) != std::string::npos;
        if (plain) {
            out += c;
            continue;
        }
        const auto code = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[code >> 4];
        out += kHex[code & 15];
    }
    return out;
}

bool MailtoUrl(const std::string& address, const std::string& subject, std::string& url)
{
    const std::string text = UtlStr::Trim(address);
    if (text.empty() || HasControl(text) || text.find_first_of("?&%") != std::string::npos)
        return false;
    url = "mailto:" + PercentEncode(text, "@") + "?subject=" + PercentEncode(subject);
    return true;
}

bool FolderTarget(const std::string& folder, std::string& path)
{
    // A folder whose name begins or ends with a blank is that folder; a value that names no
    // folder as it stands is taken trimmed (blanks typed around it).
    const bool exact = !folder.empty() && !HasControl(folder) && FileSystem().FolderExists(folder);
    const std::string text = exact ? folder : UtlStr::Trim(folder);
    if (text.empty() || HasControl(text) || !FileSystem().FolderExists(text))
        return false;
    path = text[0] == '/' ? text : JoinPath(FileSystem().CurrentFolder(), text);
    return true;
}

} // namespace UDataStore
