#pragma once
// What a reference may hand to the shell. Every rule here turns a stored text, which may come from
// another person's copy of a project, into one target the shell can open without surprises: a
// stored document becomes a private file of a fixed name pattern, a web reference an http, https
// or ftp URL, an e-mail reference a percent-encoded "mailto:" URL, a folder reference an existing
// folder's absolute path. A text that fails its rule is refused with the reason shown to the user.

#include <string>

namespace UDataStore
{

// The texts of the refusals; each is followed by a line break and the refused text.
inline constexpr const char* kWebAddressRefused =
    "This web address is not opened: only http, https and ftp addresses are.";
inline constexpr const char* kEmailAddressRefused =
    "This e-mail address is not used: it is empty or holds \"?\", \"&\", \"%\" or a line break.";
inline constexpr const char* kFolderRefused = "This folder does not exist, so it is not opened.";
inline constexpr const char* kFileNameRefused = "This stored file's name cannot be used for a file.";

// The name under which a stored document is written into the private temporary folder: "$" and
// the base name of the stored name (what follows its last "/" or "\"), control characters replaced
// by "_" and blanks cut from both ends. "" when nothing usable is left ("", "." or "..").
std::string StoredFileTempName(const std::string& storedName);

// The URL a web reference opens: the trimmed address when it has the scheme http, https or ftp
// (any letter case), else "http://" and the address when it has no scheme. A host must follow
// "//". False for anything else: another scheme ("file:", "javascript:"), a path, a drive letter,
// a control character.
bool WebAddressUrl(const std::string& address, std::string& url);

// "mailto:" + the percent-encoded trimmed address + "?subject=" + the encoded subject. False for an
// empty address and for one that holds "?", "&", "%" or a control character (CR and LF among them),
// which could add fields or recipients to the message.
bool MailtoUrl(const std::string& address, const std::string& subject, std::string& url);

// Every byte but the letters, digits, "-", ".", "_", "~" and the bytes of `keep` as "%XX".
std::string PercentEncode(const std::string& text, const std::string& keep = "");

// The absolute path of the folder when it names an existing folder as it stands (a name may begin
// or end with a blank) or else trimmed (through the installed file system; a relative path is taken
// from the current folder); false otherwise.
bool FolderTarget(const std::string& folder, std::string& path);

} // namespace UDataStore
