/*
 * Evaluates an expression text in one pass by recursive descent. TEvaluator::Evaluate builds a
 * TReader over its stored text, failure mark and variables. The reader's methods call one another
 * from loosest to tightest binding: assignment, logical, relational, additive, multiplicative,
 * power, unary and operand. A syntax or domain failure only sets the reader's kind to tkFailed and
 * records its position, and every level checks Failed() after each sub-read and unwinds with a
 * dummy value. Results that leave the finite range or the 32-bit integer range throw EMathError
 * instead, and the namespace functions at the end forward to one function-local static evaluator.
 */
#include "cells/UExpression.h"

#include "AsciiText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>

namespace
{

using Extended = long double;

// Kinds of the lexical token at the read position.
enum : uint8_t {
    tkOperator = 0, // ! % ( ) * + - / < = > \ ^
    tkOther = 1,    // the end of the text, "&", "|", "," and anything unknown
    tkVariable = 2, // "V" or "v"
    tkNumber = 3,   // "." or a digit
    tkEnd = 4,      // ";"
    tkFailed = 5,   // a failure occurred
    tkWord = 6,     // any other letter
};

// Characters that end a word or a number.
bool IsTerminator(char c)
{
    // The blank and every operator end a run, but "." and letters do not. So "2PI" is read as the
    // single run "2PI" and rejected as a number, while "1.5E3" stays whole.
    return std::string_view(" !%&()*+,-/;<=>\\^|").find(c) != std::string_view::npos;
}

// A finite result or an EMathError: values stay finite throughout an evaluation.
Extended Checked(Extended value)
{
    // Applied after each +, -, * and / and after the functions that can overflow, so an infinity
    // or NaN never feeds a later step.
    if (std::isnan(value))
        throw EMathError(UExpression::SInvalidOperation);
    if (std::isinf(value))
        throw EMathError(UExpression::SOverflow);
    return value;
}

int64_t TruncateToInt32(Extended value)
{
    // Truncation toward zero comes before the range check, so 2147483647.9 passes as 2147483647
    // and -2147483648.5 passes as -2147483648. The int64_t result leaves room for the quotient
    // computed in ReadTerm.
    const Extended truncated = std::trunc(value);
    if (truncated < static_cast<Extended>(std::numeric_limits<int32_t>::min()) ||
        truncated > static_cast<Extended>(std::numeric_limits<int32_t>::max()))
        throw EMathError(UExpression::SIntegerOverflow);
    return static_cast<int64_t>(truncated);
}

Extended Power(Extended a, Extended b)
{
    // 0^0 gives 1, and 0 to any other exponent gives 0, negative exponents included.
    if (a == 0)
        return b == 0 ? 1 : 0;
    // The magnitude is raised first and the sign is fixed after, so pow never sees a negative
    // base. For example -8^(1/3) computes pow(8, 1/3) = 2, then gives -2 because the exponent is
    // not an integer.
    Extended result = Checked(std::pow(std::fabs(a), b));
    if (a < 0) {
        // An integer exponent takes the sign from its parity; any other exponent keeps the
        // base's sign, so that odd roots of negative numbers come out negative.
        const bool integral = std::trunc(b) == b;
        // For b = 3, fmod gives 1, so (-2)^3 becomes -8; for b = 2, fmod gives 0 and (-2)^2 stays
        // 4.
        if (!integral || std::fmod(b, static_cast<Extended>(2)) != 0)
            result = -result;
    }
    return result;
}

// One evaluation's reader over an evaluator's text, setting its failure mark and variables.
// Positions are 0-based here and reported 1-based.
class TReader
{
public:
    // The reader holds references to the evaluator's text, mark and variable array, so it must not
    // outlive them. Assignments land directly in the evaluator's variables.
    TReader(const std::string& text, uint8_t& mark, Extended (&variables)[10])
        : FText(text), FMark(mark), FVariables(variables)
    {
    }

    Extended Evaluate()
    {
        // Only the first token's kind decides the empty case: "; 1+2" gives 0 without reading
        // further. Text after a complete expression is never examined.
        FKind = KindAt();
        if (FKind == tkEnd || AtEnd())
            return 0;
        return ReadExpression();
    }

    bool Failed() const { return FKind == tkFailed; }

private:
    // Depth guard: brackets, function arguments and "^" chains each add one level.
    class TLevel
    {
    public:
        explicit TLevel(TReader& reader) : FReader(reader)
        {
            // Every bracket, function argument and "^" step constructs a TLevel. Passing
            // MaxNesting fails at the current position, and the destructor undoes the count on
            // every return path, failure paths included.
            if (++FReader.FDepth > UExpression::MaxNesting)
                FReader.Fail();
        }
        ~TLevel() { --FReader.FDepth; }
        TLevel(const TLevel&) = delete;
        TLevel& operator=(const TLevel&) = delete;

    private:
        TReader& FReader;
    };

    const std::string& FText;
    uint8_t& FMark;
    Extended (&FVariables)[10];
    size_t FPos = 0;
    uint8_t FKind = tkOther;
    int FDepth = 0;

    void SkipBlanks()
    {
        // Only the space character counts as a blank. A tab is not skipped and is classified as
        // tkOther, so an operand starting with it fails.
        while (FPos < FText.size() && FText[FPos] == ' ')
            ++FPos;
    }

    bool AtEnd()
    {
        SkipBlanks();
        return FPos >= FText.size();
    }

    // The character at the read position after blanks, or -1 at the end of the text.
    int Current()
    {
        SkipBlanks();
        // The cast through unsigned char makes bytes above 127 positive codes, so they can never
        // be mistaken for the end marker -1.
        return FPos < FText.size() ? static_cast<unsigned char>(FText[FPos]) : -1;
    }

    uint8_t KindAt()
    {
        const int c = Current();
        // "&", "|" and "," are not in this set. The logical loop and ReadIf test for them by
        // character instead.
        if (c >= 0 && std::string_view("!%()*+-/<=>\\^").find(static_cast<char>(c)) != std::string_view::npos)
            return tkOperator;
        switch (c) {
        case 'V':
        case 'v':
            return tkVariable;
        case ';':
            return tkEnd;
        default:
            if (c == '.' || IsAsciiDigit(c))
                return tkNumber;
            if (IsAsciiLetter(c))
                return tkWord;
            return tkOther;
        }
    }

    void Fail()
    {
        // Only the first failure is recorded; later calls keep the earlier mark.
        if (FKind == tkFailed)
            return;
        FKind = tkFailed;
        // The 0-based index becomes a 1-based position capped at the byte range: a failure at
        // index 300 is reported as 255.
        const size_t position = FPos + 1;
        FMark = static_cast<uint8_t>(position > 255 ? 255 : position);
    }

    // The run of characters up to the next terminator, letters upper-cased.
    std::string ReadRun()
    {
        // The run starts at FPos without skipping blanks, because callers arrive after Current()
        // has already skipped them. Upper-casing lets "sin", "Sin" and "SIN" match alike.
        std::string run;
        while (FPos < FText.size() && !IsTerminator(FText[FPos])) {
            char c = FText[FPos++];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            run += c;
        }
        return run;
    }

    // expression: variable "=" logical | logical
    Extended ReadExpression()
    {
        // Every bracket, function argument and IF argument comes through here, so each one costs
        // one nesting level.
        TLevel level(*this);
        if (Failed())
            return 0;
        const int c = Current();
        // This looks ahead for "Vn=": "V3 = 2*4" stores 8 in V3 and yields 8. "V3 + 1" or "V3"
        // alone rewinds to start and is read as an operand later.
        if (c == 'V' || c == 'v') {
            const size_t start = FPos;
            ++FPos;
            const int digit = Current();
            if (IsAsciiDigit(digit)) {
                ++FPos;
                if (Current() == '=') {
                    ++FPos;
                    const Extended value = ReadLogical();
                    if (!Failed())
                        FVariables[digit - '0'] = value;
                    return value;
                }
            }
            FPos = start;
        }
        return ReadLogical();
    }

    // logical: relational { ("&" | "|") relational }
    Extended ReadLogical()
    {
        Extended a = ReadRelational();
        while (!Failed()) {
            const int op = Current();
            if (op != '&' && op != '|')
                break;
            ++FPos;
            const Extended b = ReadRelational();
            if (Failed())
                break;
            // "&" gives 1 only when both sides are positive, "|" when either is nonzero: -1 & 1
            // gives 0, but -1 | 0 gives 1. The right side is always evaluated; there is no short
            // circuit.
            a = op == '&' ? (a > 0 && b > 0) : (a != 0 || b != 0);
        }
        return a;
    }

    // relational: additive { ("<" | "=" | ">") additive }
    Extended ReadRelational()
    {
        Extended a = ReadAdditive();
        while (!Failed()) {
            const int op = Current();
            if (op != '<' && op != '=' && op != '>')
                break;
            ++FPos;
            const Extended b = ReadAdditive();
            if (Failed())
                break;
            // Comparisons chain left to right on their 0/1 results. So 3 > 2 > 1 reads as (3 > 2)
            // > 1, that is 1 > 1, which gives 0.
            if (op == '<')
                a = a < b;
            else if (op == '>')
                a = a > b;
            else
                a = a == b;
        }
        return a;
    }

    // additive: term { ("+" | "-") term }
    Extended ReadAdditive()
    {
        Extended a = ReadTerm();
        while (!Failed()) {
            const int op = Current();
            if (op != '+' && op != '-')
                break;
            ++FPos;
            const Extended b = ReadTerm();
            if (Failed())
                break;
            a = Checked(op == '+' ? a + b : a - b);
        }
        return a;
    }

    // term: power { ("*" | "/" | "\" | "%") power }
    Extended ReadTerm()
    {
        Extended a = ReadPower();
        while (!Failed()) {
            const int op = Current();
            if (op != '*' && op != '/' && op != '\\' && op != '%')
                break;
            ++FPos;
            const Extended b = ReadPower();
            if (Failed())
                break;
            if (op == '*') {
                a = Checked(a * b);
                continue;
            }
            // A zero divisor for "/", "\" or "%" sets the failure mark rather than throwing.
            if (b == 0) {
                Fail();
                break;
            }
            if (op == '/') {
                a = Checked(a / b);
                continue;
            }
            const int64_t ia = TruncateToInt32(a);
            const int64_t ib = TruncateToInt32(b);
            if (ib == 0)
                throw EMathError(UExpression::SDivisionByZero);
            // 64-bit, so that -2147483648 \ -1 is exact rather than undefined.
            a = static_cast<Extended>(op == '\\' ? ia / ib : ia % ib);
        }
        return a;
    }

    // power: unary [ "^" power ], right to left
    Extended ReadPower()
    {
        // Unary signs bind tighter than "^" here: -2^2 reads as (-2)^2 and gives 4.
        const Extended a = ReadUnary();
        if (Failed() || Current() != '^')
            return a;
        ++FPos;
        TLevel level(*this);
        if (Failed())
            return a;
        // Right association through recursion: 2^3^2 is 2^(3^2) = 512. Each "^" in a chain takes
        // one nesting level, so MaxNesting bounds the chain's length.
        const Extended b = ReadPower();
        if (Failed())
            return a;
        return Power(a, b);
    }

    // unary: [ "!" | "+" | "-" ] operand
    Extended ReadUnary()
    {
        const int sign = Current();
        // At most one sign is consumed. "!" turns 0 into 1 and any nonzero value into 0.
        if (sign == '!' || sign == '+' || sign == '-')
            ++FPos;
        const Extended value = ReadOperand();
        if (Failed())
            return value;
        if (sign == '!')
            return value == 0 ? 1 : 0;
        if (sign == '-')
            return -value;
        return value;
    }

    // operand: "(" expression ")" | number | variable | function
    Extended ReadOperand()
    {
        // FKind is refreshed here, so Failed() depends on the latest classification or failure.
        // Among operators, only "(" can start an operand.
        FKind = KindAt();
        switch (FKind) {
        case tkOperator:
            if (Current() == '(') {
                ++FPos;
                const Extended value = ReadExpression();
                if (!Failed())
                    Expect(')');
                return value;
            }
            break;
        case tkNumber:
            return ReadNumber();
        case tkVariable:
            return ReadVariable();
        case tkWord:
            return ReadFunction();
        default:
            break;
        }
        // No operand where one is needed ("*5", "1+", "--5", "5+)").
        Fail();
        return 0;
    }

    void Expect(char c)
    {
        if (Current() == c)
            ++FPos;
        else
            Fail();
    }

    Extended ReadNumber()
    {
        std::string run = ReadRun();
        // ".5" becomes "0.5" before the grammar check below.
        if (!run.empty() && run[0] == '.')
            run.insert(run.begin(), '0');
        // digits [ "." digits ] [ "E" digits ]
        size_t i = 0;
        const size_t n = run.size();
        while (i < n && IsAsciiDigit(run[i]))
            ++i;
        if (i < n && run[i] == '.') {
            ++i;
            while (i < n && IsAsciiDigit(run[i]))
                ++i;
        }
        // The exponent takes digits only. In "1E-3" the run ends at "-", leaving "1E" with no
        // exponent digits, which fails; "1.5E3" gives 1500.
        if (i < n && run[i] == 'E') {
            const size_t exponent = ++i;
            while (i < n && IsAsciiDigit(run[i]))
                ++i;
            if (i == exponent) {
                Fail();
                return 0;
            }
        }
        Extended value = 0;
        // Any leftover character rejects the run: in "1.2.3" the scan stops at the second "." and
        // fails.
        if (i != n) {
            Fail();
            return 0;
        }
        const auto [end, error] = std::from_chars(run.data(), run.data() + n, value);
        // from_chars must consume the whole run. A parse error such as a value out of range also
        // sets the failure mark.
        if (error != std::errc() || end != run.data() + n) {
            Fail();
            return 0;
        }
        return value;
    }

    Extended ReadVariable()
    {
        ++FPos; // the "V"
        // Blanks may separate "V" from its digit, and only one digit is read. "V12" yields V1 and
        // leaves "2" unread, which ends the expression.
        const int digit = Current();
        if (!IsAsciiDigit(digit)) {
            Fail();
            return 0;
        }
        ++FPos;
        return FVariables[digit - '0'];
    }

    // "(" expression ")"; returns false after a failure.
    bool ReadArgument(Extended& x)
    {
        Expect('(');
        if (Failed())
            return false;
        // Each argument is a full expression, so "SIN(V1=2)" also assigns V1.
        x = ReadExpression();
        if (Failed())
            return false;
        Expect(')');
        return !Failed();
    }

    Extended ReadFunction()
    {
        // The run is never empty, because KindAt saw a letter at FPos and letters are not
        // terminators. Words starting with "V" never reach here; they go to ReadVariable.
        const std::string word = ReadRun();
        Extended x = 0;
        switch (word[0]) {
        case 'A':
            if (word == "ABS")
                return ReadArgument(x) ? std::fabs(x) : 0;
            if (word == "ARCTAN")
                return ReadArgument(x) ? std::atan(x) : 0;
            if (word == "ARCSIN" || word == "ARCCOS") {
                if (!ReadArgument(x))
                    return 0;
                // Out-of-domain arguments of ARCSIN, ARCCOS, LN, LOG10, LOG2, TAN and COTAN set
                // the failure mark. SQRT of a negative number throws EMathError instead.
                if (x < -1 || x > 1)
                    return Failure();
                return word == "ARCSIN" ? std::asin(x) : std::acos(x);
            }
            break;
        case 'C':
            if (word == "COS")
                return ReadArgument(x) ? std::cos(x) : 0;
            if (word == "COTAN") {
                if (!ReadArgument(x))
                    return 0;
                const Extended s = std::sin(x);
                if (s == 0)
                    return Failure();
                return Checked(std::cos(x) / s);
            }
            break;
        case 'E':
            if (word == "EXP")
                return ReadArgument(x) ? Checked(std::exp(x)) : 0;
            // E and PI are constants and read no argument list.
            if (word == "E")
                return std::numbers::e_v<Extended>;
            break;
        case 'I':
            if (word == "IF")
                return ReadIf();
            break;
        case 'L':
            if (word == "LN" || word == "LOG10" || word == "LOG2") {
                if (!ReadArgument(x))
                    return 0;
                if (x <= 0)
                    return Failure();
                if (word == "LN")
                    return std::log(x);
                return word == "LOG10" ? std::log10(x) : std::log2(x);
            }
            break;
        case 'P':
            if (word == "PI")
                return std::numbers::pi_v<Extended>;
            break;
        case 'S':
            if (word == "SIN")
                return ReadArgument(x) ? std::sin(x) : 0;
            if (word == "SQR")
                return ReadArgument(x) ? Checked(x * x) : 0;
            if (word == "SQRT") {
                if (!ReadArgument(x))
                    return 0;
                if (x < 0)
                    throw EMathError(UExpression::SInvalidOperation);
                return std::sqrt(x);
            }
            break;
        case 'T':
            if (word == "TAN") {
                if (!ReadArgument(x))
                    return 0;
                const Extended c = std::cos(x);
                if (c == 0)
                    return Failure();
                return Checked(std::sin(x) / c);
            }
            break;
        default:
            break;
        }
        return Failure(); // an unknown word
    }

    // IF(c, a, b): all three arguments are read and computed.
    Extended ReadIf()
    {
        Expect('(');
        Extended values[3] = {};
        // Exactly three comma-separated expressions are read, and every one is evaluated. So an
        // assignment or a failure in the branch not chosen still takes effect.
        for (int k = 0; k < 3 && !Failed(); ++k) {
            values[k] = ReadExpression();
            if (!Failed())
                Expect(k < 2 ? ',' : ')');
        }
        if (Failed())
            return 0;
        // Any nonzero condition selects the second value, negative ones included, unlike "&",
        // which requires positive operands.
        return values[0] != 0 ? values[1] : values[2];
    }

    Extended Failure()
    {
        Fail();
        return 0;
    }
};

} // namespace

namespace UExpression
{

std::optional<long double> TEvaluator::Evaluate()
{
    // The mark is cleared at each start, so FailureMark reflects only the latest evaluation. An
    // EMathError passes out of this call unhandled.
    FMark = 0;
    TReader reader(FText, FMark, FVariables);
    const Extended result = reader.Evaluate();
    if (reader.Failed() || FMark != 0)
        return std::nullopt;
    return result;
}

long double TEvaluator::Variable(int index) const
{
    // Indexes outside 0 to 9 give 0 rather than reading past the array.
    return index >= 0 && index < 10 ? FVariables[index] : 0;
}

void TEvaluator::Reset()
{
    FText.clear();
    FMark = 0;
    for (Extended& variable : FVariables)
        variable = 0;
}

TEvaluator& Evaluator()
{
    // Function-local static: it is built on the first call and shared by every later caller.
    static TEvaluator evaluator;
    return evaluator;
}

void SetExpression(const std::string& text)
{
    Evaluator().SetExpression(text);
}

const std::string& Expression()
{
    return Evaluator().Expression();
}

std::optional<long double> EvaluateExpression()
{
    return Evaluator().Evaluate();
}

uint8_t FailureMark()
{
    return Evaluator().FailureMark();
}

} // namespace UExpression
