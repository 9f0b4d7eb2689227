/*
 * Splits a cell formula into the tokens the cell engine resolves and sorts each token into a kind.
 * The Collect methods trim and upper-case the formula, then run one or both scans: NamesOf takes
 * every word not followed by "(", and CallsOf takes every word followed by "(" together with its
 * bracketed text, nested calls included. Classify places a token by its leading word and its
 * argument count. The remaining helpers take a token apart into scope, qualifier, name, function
 * word or argument. The word lists match upper-case words only.
 */
#include "cells/UClassToken.h"

#include "AsciiText.h"
#include "UtlStr.h"

#include <charconv>

namespace
{

bool IsUpperLetter(char c)
{
    return c >= 'A' && c <= 'Z';
}

std::string TrimUpper(const std::string& text)
{
    return UtlStr::UpperCase(UtlStr::Trim(text));
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool InList(std::string_view word, std::initializer_list<std::string_view> list)
{
    for (const std::string_view entry : list)
        if (word == entry)
            return true;
    return false;
}

// The scans over a formula already trimmed and upper-cased.
void NamesOf(const std::string& text, std::vector<std::string>& names)
{
    // A name starts at '@' or a letter and runs on through letters, digits, '_', '.' and '@'; a
    // digit starts nothing, so 2X yields X. Worked: "SUM(A.B)+X" skips SUM as a call and lists
    // "A.B" and "X".
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        if (text[i] != '@' && !IsUpperLetter(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < n && (text[i] == '.' || text[i] == '@' || text[i] == '_' || IsAsciiDigit(text[i]) ||
                         IsUpperLetter(text[i])))
            ++i;
        // The scan resumes at the '(' itself, which starts no name, so the names inside the call
        // are still found.
        if (i < n && text[i] == '(')
            continue; // a call, not a name
        names.push_back(text.substr(start, i - start));
    }
}

void CallsOf(const std::string& text, std::vector<std::string>& calls)
{
    // Scanning the text inside a call again would only find the calls that the continuing scan
    // finds anyway (once per enclosing call, which doubles per nesting level), so one pass
    // over the whole text lists every call.
    const size_t n = text.size();
    // Worked: "SUM(MAX(A))+B" lists "SUM(MAX(A))" and then "MAX(A)", because the scan goes on from
    // the first '('.
    size_t i = 0;
    while (i < n) {
        if (!IsUpperLetter(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < n && (text[i] == '_' || IsAsciiDigit(text[i]) || IsUpperLetter(text[i])))
            ++i;
        // A '(' as the last character starts no call.
        if (i + 1 < n && text[i] == '(') {
            size_t depth = 0;
            size_t end = i;
            for (; end < n; ++end) {
                if (text[end] == '(')
                    ++depth;
                else if (text[end] == ')' && --depth == 0)
                    break;
            }
            // An unclosed call runs to the end of the text.
            const size_t stop = end < n ? end + 1 : n;
            calls.push_back(text.substr(start, stop - start));
        }
    }
}

} // namespace

void TClassToken::CollectNames(const std::string& formula, std::vector<std::string>& names)
{
    // Appends to names without clearing it, as CollectCalls does with calls.
    NamesOf(TrimUpper(formula), names);
}

void TClassToken::CollectCalls(const std::string& formula, std::vector<std::string>& calls)
{
    CallsOf(TrimUpper(formula), calls);
}

void TClassToken::CollectTokens(const std::string& formula, std::vector<std::string>& tokens)
{
    // Unlike the other two, this clears the list first; names come before calls.
    tokens.clear();
    const std::string text = TrimUpper(formula);
    NamesOf(text, tokens);
    std::vector<std::string> calls;
    CallsOf(text, calls);
    for (std::string& call : calls) {
        // Only calls of the kinds tested are kept. A math call such as SIN(X) is dropped, since
        // NamesOf has already listed the names inside it.
        const uint8_t kind = Classify(call);
        if (kind == tkAggregate || kind == tkReserved || kind == tkCellRef)
            tokens.push_back(std::move(call));
    }
}

uint8_t TClassToken::Classify(std::string_view token)
{
    if (token.empty())
        return tkNone;
    size_t wordStart = 0;
    // A leading "@@" or "@" is skipped when reading the word, but it stays in the token for
    // IsNumber.
    if (StartsWith(token, "@@"))
        wordStart = 2;
    else if (token[0] == '@')
        wordStart = 1;

    const size_t paren = token.find('(');
    std::string_view word;
    std::string_view arguments;
    if (paren != std::string::npos) {
        // The "(" must stand at the third character or later, the call must end with ")" and
        // its parentheses must hold something.
        if (paren < 2 || token.back() != ')' || paren + 2 >= token.size())
            return tkNone;
        // Worked: "SUM(A,B)" has paren 3, word "SUM" and arguments "A,B", count 2, so it is no
        // aggregate. "SUM()" fails the test above, and so does "A(" because its paren is at 1.
        word = wordStart < paren ? token.substr(wordStart, paren - wordStart) : std::string_view();
        arguments = token.substr(paren + 1, token.size() - paren - 2);
    } else {
        // A one-character token is tkNone, a one-letter name included.
        if (token.size() < 2)
            return tkNone;
        word = token.substr(wordStart);
        // A bare word counts its arguments over all but its last character. For a word of letters
        // that count is 1, so a bare aggregate word is tkAggregate and a bare cell-reference word
        // is tkNone.
        arguments = token.substr(0, token.size() - 1);
    }
    const int32_t count = ArgumentCount(arguments);

    // Math words match whatever their arguments, bare "PI" included; the tests run in this order
    // and the first match decides.
    if (IsMathFunction(word))
        return tkMath;
    if (IsAggregateFunction(word))
        return count == 1 ? tkAggregate : tkNone;
    if (IsCellReference(word))
        return count == 2 || count == 3 ? tkCellRef : tkNone;
    // Any other call has no kind.
    if (paren != std::string::npos)
        return tkNone;
    if (IsNumber(token))
        return tkNumber;
    return tkName;
}

int32_t TClassToken::ArgumentCount(std::string_view text)
{
    if (text.empty())
        return 0;
    // Worked: "A,MAX(B,C)" has one comma at depth 0 and gives 2; parentheses that don't balance
    // give 0, as does empty text.
    int64_t depth = 0;
    int32_t commas = 0;
    for (char c : text) {
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (c == ',' && depth == 0)
            ++commas;
    }
    return depth == 0 ? commas + 1 : 0;
}

bool TClassToken::IsMathFunction(std::string_view word)
{
    return InList(word, {"PI", "COS", "SIN", "TAN", "COTAN", "LN", "LOG10", "LOG2", "EXP", "ABS", "ARCTAN",
                         "ARCSIN", "ARCCOS", "SQR", "SQRT", "IF"});
}

bool TClassToken::IsAggregateFunction(std::string_view word)
{
    return InList(word, {"COUNT", "CELLCOUNT", "NONBLANKCOUNT", "SUM", "AVG", "MAX", "MIN"});
}

bool TClassToken::IsCellReference(std::string_view word)
{
    return InList(word, {"RCR", "ACR", "RCRT", "ACRT"});
}

bool TClassToken::ParseNumber(std::string_view text, long double& value, int32_t& decimals)
{
    value = 0;
    decimals = 0;
    const std::string_view s = AsciiTrimView(text);
    // Accepted are digits with at most one '.' and an optional leading '-'; '+', exponents and
    // inner blanks are refused.
    if (s.empty() || s == "-" || s == ".")
        return false;
    size_t dot = std::string_view::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.') {
            if (dot != std::string_view::npos)
                return false;
            dot = i;
        } else if (!IsAsciiDigit(c) && !(i == 0 && c == '-')) {
            return false;
        }
    }
    // Written out in full ("-.5" as "-0.5", "12." as "12.0") so the conversion reads every
    // character; "-." has no digit and is refused.
    const bool negative = s[0] == '-';
    const size_t digitsStart = negative ? 1 : 0;
    const std::string_view intPart =
        s.substr(digitsStart, (dot == std::string_view::npos ? s.size() : dot) - digitsStart);
    const std::string_view fracPart = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    if (intPart.empty() && fracPart.empty())
        return false;
    std::string canonical;
    canonical.reserve(s.size() + 3);
    if (negative)
        canonical += '-';
    canonical += intPart.empty() ? std::string_view("0") : intPart;
    canonical += '.';
    canonical += fracPart.empty() ? std::string_view("0") : fracPart;
    long double parsed = 0;
    // from_chars reports an error for a value outside the long double range, so such text is no
    // number.
    const auto [end, error] = std::from_chars(canonical.data(), canonical.data() + canonical.size(), parsed);
    if (error != std::errc() || end != canonical.data() + canonical.size())
        return false;
    value = parsed;
    // decimals counts the written fraction digits, zeros included: "12.50" gives 12.5 and 2.
    decimals = static_cast<int32_t>(fracPart.size());
    return true;
}

bool TClassToken::IsNumber(std::string_view text)
{
    long double value = 0;
    int32_t decimals = 0;
    return ParseNumber(text, value, decimals);
}

uint8_t TClassToken::ScopeKind(const std::string& token)
{
    if (token.size() < 2)
        return skNone;
    const bool at = token[0] == '@';
    const size_t dot = token.find('.');
    // "AB.C" is qualified; "A.B", with its dot at index 1, is not and stays skName.
    const bool qualified = dot != std::string::npos && dot >= 2; // position 3 or later
    if (!qualified)
        return at ? skAtName : skName;
    // The prefixes are tested in this order, and the first one that matches decides.
    if (!at)
        return StartsWith(token, SMySiblingPrefix) ? skMySibling : skNoteName;
    if (StartsWith(token, SMyBranchPrefix))
        return skMyBranch;
    if (StartsWith(token, SMyViewPrefix))
        return skMyView;
    if (StartsWith(token, SAtMySiblingPrefix))
        return skAtMySibling;
    return skAtNoteName;
}

std::string TClassToken::FunctionWord(const std::string& token, uint8_t kind)
{
    if (kind != tkAggregate)
        return std::string();
    // An aggregate without '(' comes back whole, because find returns npos.
    return token.substr(0, token.find('('));
}

std::string TClassToken::NamePart(const std::string& token)
{
    const size_t dot = token.find('.');
    // "@A.B" gives "B"; a leading dot counts as no qualifier, so ".X" comes back unchanged.
    if (dot != std::string::npos && dot >= 1)
        return token.substr(dot + 1);
    if (!token.empty() && token[0] == '@')
        return token.substr(1);
    return token;
}

std::string TClassToken::Qualifier(const std::string& token)
{
    const bool at = !token.empty() && token[0] == '@';
    const size_t start = at ? 1 : 0;
    const size_t dot = token.find('.');
    // "@A.B" and "A.B" give "A"; "@X" gives "X", the whole name; "X" gives "".
    if (dot != std::string::npos && dot >= 1)
        return token.substr(start, dot - start);
    return at ? token.substr(1) : std::string();
}

std::string TClassToken::NameOrArgument(const std::string& token, uint8_t kind)
{
    if (kind == tkName)
        return NamePart(token);
    if (kind != tkAggregate || token.empty())
        return std::string();
    const size_t paren = token.find('(');
    // Without '(' the last character is dropped, the same text Classify counts as a bare word's
    // arguments.
    if (paren == std::string::npos)
        return token.substr(0, token.size() - 1);
    if (paren + 1 >= token.size())
        return std::string();
    // Worked: "SUM(A)" gives "A".
    return token.substr(paren + 1, token.size() - paren - 2);
}
