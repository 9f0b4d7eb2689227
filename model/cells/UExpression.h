#pragma once
// The expression evaluator of cell formulas: an expression text read by a recursive-descent reader
// of numbers, the variables V0 to V9, unary, arithmetic, comparison and logical operators and a
// fixed set of functions, in 80-bit extended floating point. The program evaluates through one
// evaluator whose variables keep their values for the whole run; tests and fuzz inputs start from
// a clean one. User-interface thread only: an evaluation is not re-entrant.

#include "Exception.h"

#include <cstdint>
#include <optional>
#include <string>

// An arithmetic failure met while evaluating (square root of a negative number, an overflow,
// an integer division whose divisor truncates to 0, a truncation outside the 32-bit range).
// The cell calculation catches it and reports its text.
class EMathError : public Exception
{
public:
    using Exception::Exception;
};

namespace UExpression
{

inline constexpr const char* SInvalidOperation = "Invalid floating point operation";
inline constexpr const char* SOverflow = "Floating point overflow";
inline constexpr const char* SDivisionByZero = "Division by zero";
inline constexpr const char* SIntegerOverflow = "Integer overflow";

// Brackets, function arguments and the right-hand operands of "^" nest at most this deep; a
// deeper expression fails at the position where the limit is reached. No expression of 255
// characters or fewer reaches it.
inline constexpr int MaxNesting = 255;

// An evaluator's state: the expression text, the failure mark and the variables V0 to V9.
class TEvaluator
{
public:
    // Stores the text that the next Evaluate reads. The caller has already checked its brackets
    // and rewritten "[", "{", "]" and "}" to "(" and ")".
    void SetExpression(const std::string& text) { FText = text; }
    const std::string& Expression() const { return FText; }

    // Reads the stored expression from its start: its value, or none when a failure occurred;
    // FailureMark then holds the failure position (1 to 255; positions past 255 are reported as
    // 255). An empty expression (or one starting with ";") gives 0. Anything after a complete
    // expression is ignored. The variables V0 to V9 keep their values from one evaluation to the
    // next; an assignment is kept only when its expression succeeds. Throws EMathError for
    // arithmetic failures.
    std::optional<long double> Evaluate();

    // 0 while no failure occurred in the last evaluation, else the read position of the failure.
    uint8_t FailureMark() const { return FMark; }
    // The variable V0 to V9 (0 for another index).
    long double Variable(int index) const;
    // Back to the state at program start: no text, no failure, every variable 0.
    void Reset();

private:
    std::string FText;
    uint8_t FMark = 0;
    long double FVariables[10] = {};
};

// The program's evaluator, from program start to exit.
TEvaluator& Evaluator();

// The program's evaluator's SetExpression, Expression, Evaluate and FailureMark.
void SetExpression(const std::string& text);
const std::string& Expression();
std::optional<long double> EvaluateExpression();
uint8_t FailureMark();

} // namespace UExpression
