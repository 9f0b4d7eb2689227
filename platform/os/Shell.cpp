/*
 * Turns the target of a shell verb into a URL and, for local targets, a path, checks that a local
 * target exists, and starts "xdg-open" or "lp" detached with the target as a single argument. The
 * installed handler sits in an atomic pointer that starts at the file's own TDesktopShell; Shell()
 * reads it and InstallShell swaps it, mapping nullptr back to that default so the pointer is never
 * null.
 */
#include "Shell.h"

#include "AsciiText.h"
#include "Process.h"

#include <atomic>

#include <sys/stat.h>

namespace
{

TDesktopShell gDesktopShell;
std::atomic<TShell*> gShell{&gDesktopShell};

// Percent-encodes a local path for a file URL; "/" and the unreserved characters stay as they are.
std::string EncodePath(const std::string& path)
{
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble then low nibble; a space (0x20) becomes "%20", and each byte of a
            // multi-byte UTF-8 character is encoded on its own.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Undoes EncodePath: "a%2Fb" gives "a/b"; a "%" not followed by two hex digits, as in "50%" or
// "%zz", is copied unchanged.
std::string DecodePath(const std::string& encoded)
{
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string out;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size() && hex(encoded[i + 1]) >= 0 &&
            hex(encoded[i + 2]) >= 0) {
            out += static_cast<char>(hex(encoded[i + 1]) * 16 + hex(encoded[i + 2]));
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

} // namespace

TShellTarget ResolveShellTarget(const std::string& target)
{
    // Web and mail addresses pass through unchanged with no LocalPath, so CheckShellTarget lets
    // them through for every verb but PRINT.
    for (const char* scheme : {"http:", "https:", "ftp:", "mailto:"})
        if (AsciiStartsText(target, scheme))
            return {target, {}};
    if (AsciiStartsText(target, "www."))
        return {"http://" + target, {}};
    if (AsciiStartsText(target, "file://")) {
        const std::string path = DecodePath(target.substr(7));
        return {"file://" + EncodePath(path), path};
    }
    return {"file://" + EncodePath(target), target};
}

bool CheckShellTarget(const std::string& verb, const TShellTarget& target, std::string& error)
{
    // PRINT of a web address falls through to the check below and fails, because an empty
    // LocalPath counts as missing.
    if (target.LocalPath.empty() && verb != "PRINT")
        return true;
    struct stat info {
    };
    const bool exists = !target.LocalPath.empty() && ::stat(target.LocalPath.c_str(), &info) == 0;
    // stat follows links, so a link to an existing file passes; PRINT also refuses a folder.
    if (!exists || (verb == "PRINT" && !S_ISREG(info.st_mode))) {
        error = "The system cannot find the file specified.";
        return false;
    }
    return true;
}

bool TDesktopShell::Perform(const std::string& verb, const std::string& target, std::string& error)
{
    const TShellTarget resolved = ResolveShellTarget(target);
    if (!CheckShellTarget(verb, resolved, error))
        return false;
    if (verb == "PRINT")
        return ProcessStarter().StartDetached({"lp", "--", resolved.LocalPath}, error);
    return ProcessStarter().StartDetached({"xdg-open", resolved.Url}, error);
}

TShell& Shell()
{
    return *gShell.load();
}

TShell* InstallShell(TShell* shell)
{
    return gShell.exchange(shell ? shell : &gDesktopShell);
}
