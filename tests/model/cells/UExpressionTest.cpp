/*
 * Drives the expression evaluator in two ways: through the free functions SetExpression,
 * EvaluateExpression and FailureMark, which act on one program-wide evaluator, and through
 * separate TEvaluator objects. Each case is built by Gives, Fails or Throws and run by the
 * fixture's Check. Check sets the text, evaluates it, and compares the value, the failure position
 * or the EMathError message. The fixture resets the program-wide evaluator before and after each
 * test because assigned variables outlive a single evaluation.
 */
#include "cells/UExpression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace
{

using UExpression::EvaluateExpression;
using UExpression::FailureMark;
using UExpression::SetExpression;

constexpr long double Pi = std::numbers::pi_v<long double>;

// What one evaluation must give: a value, a failure (optionally at a position), or an
// arithmetic exception with its text.
struct TCase {
    std::string Text;
    enum { Value, Failure, Throws } Outcome;
    long double Expected = 0;
    const char* Error = nullptr;
    int Mark = 0; // failure position to check, 0 = any
};

TCase Gives(std::string text, long double value)
{
    return {std::move(text), TCase::Value, value};
}

TCase Fails(std::string text, int mark = 0)
{
    return {std::move(text), TCase::Failure, 0, nullptr, mark};
}

TCase Throws(std::string text, const char* error)
{
    return {std::move(text), TCase::Throws, 0, error};
}

// Every test starts from the program's evaluator as at program start.
class ExpressionTest : public ::testing::Test
{
protected:
    ExpressionTest() { UExpression::Evaluator().Reset(); }
    ~ExpressionTest() override { UExpression::Evaluator().Reset(); }

    void Check(const TCase& c)
    {
        SCOPED_TRACE("expression: " + c.Text.substr(0, 80));
        SetExpression(c.Text);
        // A throwing case must end in an EMathError; a normal return is reported, and any other
        // exception type escapes to gtest as a failure.
        if (c.Outcome == TCase::Throws) {
            try {
                EvaluateExpression();
                ADD_FAILURE() << "no exception";
            } catch (const EMathError& e) {
                EXPECT_EQ(e.Message(), c.Error);
            }
            return;
        }
        const std::optional<long double> value = EvaluateExpression();
        // A failure is an empty optional with a mark of at least 1. A Mark of 0 in the case skips
        // only the position comparison.
        if (c.Outcome == TCase::Failure) {
            EXPECT_FALSE(value);
            EXPECT_GE(FailureMark(), 1);
            if (c.Mark != 0) {
                EXPECT_EQ(FailureMark(), c.Mark);
            }
            return;
        }
        ASSERT_TRUE(value);
        EXPECT_EQ(FailureMark(), 0);
        // The tolerance is relative above 1 and absolute below it: 1e-12 for an expected 0.5, and
        // 1e-7 for an expected 100000.
        EXPECT_NEAR(static_cast<double>(*value), static_cast<double>(c.Expected),
                    1e-12 * std::max(1.0, std::fabs(static_cast<double>(c.Expected))));
    }

    void CheckAll(const std::vector<TCase>& cases)
    {
        for (const TCase& c : cases)
            Check(c);
    }

    static std::string Repeat(const std::string& part, int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += part;
        return text;
    }
};

// Cases run in order: the variables keep their values from one case to the next.
TEST_F(ExpressionTest, EvaluatesTheLanguage)
{
    // Marks count from 1 and may point one past the text: "1+" fails at 3 and "5/0" at 4. Only the
    // first complete expression counts, so "1 2" gives 1 and ";5" gives 0. Unary minus binds
    // tighter than "^", so "-2^2" is 4, and "^" groups to the right, so 2^3^2 is 2^9. Both IF
    // branches are evaluated: "IF(1,V4=7,V5=8)" still stores V5, and "IF(0,LN(0),2)" fails. A
    // failed assignment stores nothing. Variable names ignore case and inner blanks, so "V 3" is
    // V3.
    CheckAll({
        // Empty text, rest ignored, missing operands.
        Gives("", 0),
        Gives("   ", 0),
        Gives(";5", 0),
        Gives("1 2", 1),
        Gives("1+2;3", 3),
        Fails("*5", 1),
        Fails("1+", 3),
        Fails("1+ ", 4),
        Fails("5+)", 3),
        Fails("--5", 2),
        Fails("-"),
        Fails("&5"),
        Fails("|5"),
        Fails("2&"),
        Fails(",1"),
        Fails("()"),
        // Precedence and associativity.
        Gives("1+2*3", 7),
        Gives("(1+2)*3", 9),
        Gives("2*-3", -6),
        Gives("2--3", 5),
        Gives("10-4-3", 3),
        Gives("10/4", 2.5),
        Gives("2^3^2", 512),
        Gives("2^-1", 0.5),
        Gives("1=1=1", 1),
        // Powers: an integer exponent of a negative base takes the sign from its parity.
        Gives("-2^2", 4),
        Gives("(-2)^2", 4),
        Gives("(-2)^3", -8),
        Gives("(-2)^-1", -0.5),
        Gives("(-8)^(1/3)", -2),
        Gives("0^0", 1),
        Gives("0^3", 0),
        Gives("0^-2", 0),
        Gives("4^0.5", 2),
        // Comparisons are strict; "&" wants both operands positive.
        Gives("3<3", 0),
        Gives("3>3", 0),
        Gives("2<3", 1),
        Gives("3>2", 1),
        Gives("3<2", 0),
        Gives("3=3", 1),
        Gives("3=4", 0),
        Gives("2&-1", 0),
        Gives("2&3", 1),
        Gives("2|-1", 1),
        Gives("0|0", 0),
        Gives("!0", 1),
        Gives("!7", 0),
        // Integer division and remainder.
        Gives("7\\2", 3),
        Gives("-7\\2", -3),
        Gives("7.9\\2", 3),
        Gives("7%-3", 1),
        Gives("-7%3", -1),
        Gives("-2147483648\\-1", 2147483648.0L),
        Fails("5/0", 4),
        Fails("5\\0", 4),
        Fails("5%0", 4),
        Throws("5\\0.5", UExpression::SDivisionByZero),
        Throws("5%0.5", UExpression::SDivisionByZero),
        Throws("3000000000\\2", UExpression::SIntegerOverflow),
        Throws("2\\3000000000", UExpression::SIntegerOverflow),
        // Numbers.
        Gives(".5+.5", 1),
        Gives("5.", 5),
        Gives("1E5", 100000),
        Gives("1e3+1.5E3", 2500),
        Fails("1E+5"),
        Fails("3X"),
        Fails("1.2.3"),
        Fails("1E99999"),
        // Variables keep their values for later evaluations.
        Gives("V1=5", 5),
        Gives("V1", 5),
        Gives("v1*2", 10),
        Gives("V1 = 6", 6),
        Gives("V1", 6),
        Gives("(V2=3)+V2", 6),
        Gives("V 3=4", 4),
        Gives("v3", 4),
        Gives("IF(1,V4=7,V5=8)", 7),
        Gives("V4+V5", 15),
        Fails("V6=1+"),
        Gives("V6", 0),
        Fails("VA", 2),
        Fails("V"),
        // Functions.
        Gives("sin(0)", 0),
        Gives("COS(0)", 1),
        Gives("TAN(0)", 0),
        Gives("COTAN(PI/4)", 1),
        Gives("ABS(-3)", 3),
        Gives("ARCTAN(1)", Pi / 4),
        Gives("ARCSIN(1)", Pi / 2),
        Gives("ARCSIN(-1)", -Pi / 2),
        Gives("ARCSIN(0.5)", Pi / 6),
        Gives("ARCCOS(0)", Pi / 2),
        Gives("ARCCOS(-0.5)", 2 * Pi / 3),
        Gives("ARCCOS(1)", 0),
        Gives("ARCCOS(-1)", Pi),
        Fails("ARCSIN(1.5)"),
        Fails("ARCCOS(-1.01)"),
        Gives("LOG10(100)", 2),
        Gives("LOG2(8)", 3),
        Gives("LOG10(100)+1", 3),
        Gives("LN(E)", 1),
        Gives("EXP(1)", std::numbers::e_v<long double>),
        Gives("E", std::numbers::e_v<long double>),
        Gives("PI", Pi),
        Gives("SQR(3)", 9),
        Gives("SQRT(9)", 3),
        Gives("SQRT (16)", 4),
        Gives("IF(1,2,3)", 2),
        Gives("IF(0,2,3)", 3),
        Fails("LN(0)", 6),
        Fails("LOG2(-1)"),
        Fails("LOG10(0)"),
        Fails("COTAN(0)"),
        Fails("IF(0,LN(0),2)"),
        Fails("IF(1,2)"),
        Fails("IF(1,2,3"),
        Fails("SIN 0"),
        Fails("SIN(0"),
        Fails("SINX"),
        Fails("FOO(1)"),
        Fails("SIN()"),
        Throws("SQRT(-1)", UExpression::SInvalidOperation),
        Throws("EXP(100000)", UExpression::SOverflow),
        Throws("10^5000", UExpression::SOverflow),
        Throws("1E4000*1E4000", UExpression::SOverflow),
    });
}

TEST_F(ExpressionTest, VariablesBelongToOneEvaluatorAndAResetClearsThem)
{
    // Two TEvaluator objects keep separate variables, so V7 assigned in own reads 0 in other.
    // Reset clears the variables, the failure mark left by LN(0), and the stored text.
    UExpression::TEvaluator own, other;
    own.SetExpression("V7=3");
    EXPECT_EQ(own.Evaluate(), 3);
    other.SetExpression("V7");
    EXPECT_EQ(other.Evaluate(), 0);
    own.SetExpression("V7*2");
    EXPECT_EQ(own.Evaluate(), 6);
    own.SetExpression("LN(0)");
    EXPECT_EQ(own.Evaluate(), std::nullopt);
    own.Reset();
    EXPECT_EQ(own.Variable(7), 0);
    EXPECT_EQ(own.FailureMark(), 0);
    EXPECT_EQ(own.Expression(), "");

    // The program's evaluator keeps an assignment for later formulas until it is reset.
    SetExpression("V8=2");
    EvaluateExpression();
    SetExpression("V8+1");
    EXPECT_EQ(EvaluateExpression(), 3);
    EXPECT_EQ(UExpression::Evaluator().Variable(8), 2);
    EXPECT_EQ(own.Variable(8), 0);
    UExpression::Evaluator().Reset();
    SetExpression("V8");
    EXPECT_EQ(EvaluateExpression(), 0);
}

TEST_F(ExpressionTest, LongAndDeepTextsEndCleanly)
{
    // Chains of 1000 additions, 100 brackets, 120 powers or 100 nested SIN calls still evaluate.
    // The failing texts that check a position all expect mark 255, even where the text breaks much
    // later. 5000 nested "-(" must fail without a crash.
    CheckAll({
        Gives(Repeat("1+", 1000) + "1", 1001),
        Gives(Repeat("(", 100) + "7" + Repeat(")", 100), 7),
        Gives(Repeat("1^", 120) + "1", 1),
        Gives(Repeat("SIN(", 100) + "0" + Repeat(")", 100), 0),
        Fails(Repeat("(", 10000) + "1" + Repeat(")", 10000), 255),
        Fails(Repeat("2^", 1000) + "2", 255),
        Fails(Repeat("-(", 5000)),
        Fails(Repeat("1+", 200) + "X", 255),
    });
}

} // namespace
