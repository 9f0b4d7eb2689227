#pragma once
// TClassToken finds the tokens of a cell formula that refer to cells (names, aggregate calls and
// cell references), classifies a token, splits a scoped name into scope, qualifier and name, and
// recognises plain numbers. Stateless class methods; nothing here throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TClassToken
{
public:
    // Token kinds returned by Classify.
    static constexpr uint8_t tkNone = 0;      // nothing the cell engine uses
    static constexpr uint8_t tkName = 1;      // a (possibly scoped) name
    static constexpr uint8_t tkNumber = 2;    // a plain number
    static constexpr uint8_t tkAggregate = 4; // COUNT(...), SUM(...), ... with exactly one argument
    static constexpr uint8_t tkReserved = 5;  // never produced
    static constexpr uint8_t tkCellRef = 6;   // RCR/ACR/RCRT/ACRT with two or three arguments
    static constexpr uint8_t tkMath = 7;      // a function word of the expression evaluator

    // Scope kinds returned by ScopeKind.
    static constexpr uint8_t skNone = 0;        // shorter than two characters: matches nothing
    static constexpr uint8_t skName = 1;        // NAME
    static constexpr uint8_t skAtName = 2;      // @NAME
    static constexpr uint8_t skNoteName = 3;    // NOTE.NAME
    static constexpr uint8_t skAtNoteName = 4;  // @NOTE.NAME
    static constexpr uint8_t skMyBranch = 5;    // @MYBRANCH.NAME
    static constexpr uint8_t skMyView = 6;      // @MYVIEW.NAME
    static constexpr uint8_t skMySibling = 7;   // MYSIBLING.NAME
    static constexpr uint8_t skAtMySibling = 8; // @MYSIBLING.NAME

    static constexpr const char* SMyBranchPrefix = "@MYBRANCH.";
    static constexpr const char* SMyViewPrefix = "@MYVIEW.";
    static constexpr const char* SMySiblingPrefix = "MYSIBLING.";
    static constexpr const char* SAtMySiblingPrefix = "@MYSIBLING.";

    // The formula is trimmed and upper-cased before every scan; the lists are appended to.
    // A call is a word of letters, digits and "_" directly followed by "(" (not as the last
    // character) together with its parenthesised text; a text that ends before the matching ")"
    // gives the call up to the end.
    static void CollectNames(const std::string& formula, std::vector<std::string>& names);
    // Every call, nested ones included, in the order of their words in the formula. Each call
    // occurrence is listed once, so work stays linear in the nesting depth.
    static void CollectCalls(const std::string& formula, std::vector<std::string>& calls);
    // Clears the list, then fills it with every name and with the calls of kind 4, 5 or 6: the
    // reference tokens a cell keeps. Order and duplicates are as collected.
    static void CollectTokens(const std::string& formula, std::vector<std::string>& tokens);

    static uint8_t Classify(std::string_view token);
    // Top-level arguments of the text between a call's parentheses: 0 for an empty text or
    // unbalanced parentheses.
    static int32_t ArgumentCount(std::string_view text);

    // Exact, case-sensitive membership of the word lists of kinds 7, 4 and 6.
    static bool IsMathFunction(std::string_view word);
    static bool IsAggregateFunction(std::string_view word);
    static bool IsCellReference(std::string_view word);

    // A trimmed text of an optional leading "-", digits and at most one "."; value and decimals
    // (the count of characters after the ".") are 0 when the text is not a number.
    static bool ParseNumber(std::string_view text, long double& value, int32_t& decimals);
    static bool IsNumber(std::string_view text);

    static uint8_t ScopeKind(const std::string& token);
    // For kind 4 the text before the first "(", else empty.
    static std::string FunctionWord(const std::string& token, uint8_t kind);
    // The name without qualifier and without one leading "@".
    static std::string NamePart(const std::string& token);
    // The part between a leading "@" and the first "."; "@X" has the qualifier "X".
    static std::string Qualifier(const std::string& token);
    // For kind 1 NamePart, for kind 4 the argument text of the call, else empty.
    static std::string NameOrArgument(const std::string& token, uint8_t kind);
};
