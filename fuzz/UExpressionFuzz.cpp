// Feeds arbitrary bytes as a cell formula: the reference tokens a cell would collect, their
// classification and parts, and the evaluation of the text. Every input must end with a value,
// a failure position or an EMathError; a finite value on success.
#include "cells/UClassToken.h"
#include "cells/UExpression.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> tokens;
    TClassToken::CollectTokens(text, tokens);
    for (const std::string& token : tokens) {
        const uint8_t kind = TClassToken::Classify(token);
        TClassToken::ScopeKind(token);
        TClassToken::Qualifier(token);
        TClassToken::FunctionWord(token, kind);
        TClassToken::NameOrArgument(token, kind);
    }
    long double number = 0;
    int32_t decimals = 0;
    if (TClassToken::ParseNumber(text, number, decimals) && !std::isfinite(number))
        std::abort();

    // Each input starts clean: no variable set by an earlier input.
    UExpression::TEvaluator evaluator;
    evaluator.SetExpression(text);
    try {
        const std::optional<long double> value = evaluator.Evaluate();
        const uint8_t mark = evaluator.FailureMark();
        if (value && (mark != 0 || !std::isfinite(*value)))
            std::abort();
        if (!value && mark == 0)
            std::abort();
    } catch (const EMathError&) {
    }
    return 0;
}
