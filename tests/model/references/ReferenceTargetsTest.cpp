// What a reference may hand to the shell: the rules as tables of accepted and refused texts.

#include "references/ReferenceTargets.h"

#include <gtest/gtest.h>

namespace
{

using namespace UDataStore;

// Table-driven checks of the three converters a reference passes through before the shell sees it.
// StoredFileTempName turns a stored path into a temporary file name, WebAddressUrl accepts or
// refuses a web address, and MailtoUrl with PercentEncode builds a mailto link. Each row pairs an
// input with its expected result, with nullptr marking a refusal, and SCOPED_TRACE names the input
// of a failing row.
TEST(ReferenceTargets, AStoredNameBecomesADollarAndItsBaseName)
{
    // Only the last part after either separator survives, control characters become underscores
    // and the ends are trimmed. Each non-empty result gets a leading $, so a name already starting
    // with $ gets two. A name that reduces to nothing, a dot or two dots yields the empty string.
    const struct {
        const char* Stored;
        const char* Name;
    } cases[] = {
        {"report.txt", "$report.txt"},
        {"../../etc/passwd", "$passwd"},
        {"C:\\Documents\\plan.ods", "$plan.ods"},
        {"mixed/path\\to/file", "$file"},
        {"tab\tand\nnewline\x7f", "$tab_and_newline_"},
        {"  blank ends  ", "$blank ends"},
        {"$already", "$$already"},
        {"", ""},
        {"   ", ""},
        {".", ""},
        {"..", ""},
        {"x/..", ""},
        {"x\\", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        EXPECT_EQ(StoredFileTempName(c.Stored), c.Name);
    }
}

TEST(ReferenceTargets, OnlyHttpHttpsAndFtpAddressesBecomeUrls)
{
    const struct {
        const char* Address;
        const char* Url; // nullptr when refused
    } cases[] = {
        {"http://example.com", "http://example.com"},
        {" HTTPS://Example.com/a?b=c ", "HTTPS://Example.com/a?b=c"},
        {"ftp://files.example.com/pub", "ftp://files.example.com/pub"},
        {"www.example.com", "http://www.example.com"},
        {"example.com/page", "http://example.com/page"},
        {"localhost:8080/x", "http://localhost:8080/x"},
        {"file:///etc/passwd", nullptr},
        {"FILE:/etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"mailto:ann@example.org", nullptr},
        {"smb://server/share", nullptr},
        {"C:\\Windows\\notepad.exe", nullptr},
        {"c:/tools/run.bat", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"\\\\server\\share", nullptr},
        {"~/notes.txt", nullptr},
        {"./run.sh", nullptr},
        {"http:/example.com", nullptr},
        {"http://", nullptr},
        {"http:///etc/passwd", nullptr},
        {"http://example.com\r\nHost: evil", nullptr},
        {"", nullptr},
        {"   ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address);
        // Preset so that a refusal can be seen to leave the output untouched.
        std::string url = "unchanged";
        EXPECT_EQ(WebAddressUrl(c.Address, url), c.Url != nullptr);
        EXPECT_EQ(url, c.Url ? c.Url : "unchanged");
    }
}

TEST(ReferenceTargets, EmailAddressesAreCheckedAndPercentEncoded)
{
    // Input is trimmed first. Then ?, & or %, or a line break inside the address, refuses it; +,
    // spaces and angle brackets are percent-encoded while @ is kept. The subject is encoded too
    // and added as ?subject=.
    const struct {
        const char* Address;
        const char* Url; // nullptr when refused
    } cases[] = {
        {"ann@example.org", "mailto:ann@example.org?subject=%3Cno%20subject%3E"},
        {" ann+notes@example.org ", "mailto:ann%2Bnotes@example.org?subject=%3Cno%20subject%3E"},
        {"Ann Lee <ann@example.org>", "mailto:Ann%20Lee%20%3Cann@example.org%3E?subject=%3Cno%20subject%3E"},
        {"ann@example.org?cc=eve@example.org", nullptr},
        {"ann@example.org&bcc=eve", nullptr},
        {"ann%40example.org", nullptr},
        {"ann@example.org\r\nBcc: eve", nullptr},
        {"ann@example.org\n", "mailto:ann@example.org?subject=%3Cno%20subject%3E"}, // trimmed first
        {"ann@exa\nmple.org", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address);
        // Starts empty, so a refused address must leave it empty.
        std::string url;
        EXPECT_EQ(MailtoUrl(c.Address, "<no subject>", url), c.Url != nullptr);
        EXPECT_EQ(url, c.Url ? c.Url : "");
    }
    // Letters, digits and -._~ pass through; space, slash and each byte of a two-byte UTF-8
    // sequence become %XX.
    EXPECT_EQ(PercentEncode("a-b.c_d~e f/\xc3\xa9"), "a-b.c_d~e%20f%2F%C3%A9");
}

} // namespace
