#pragma once
// A shell for tests: records the verbs and targets it is asked to act on.

#include "Shell.h"

#include <string>
#include <vector>

// Records every call and answers with a fixed result.
class TRecordingShell : public TShell
{
public:
    struct TCall {
        std::string Verb;
        std::string Target;
    };
    bool Perform(const std::string& verb, const std::string& target, std::string& error) override
    {
        Calls.push_back({verb, target});
        if (!Succeed)
            error = FailureText;
        return Succeed;
    }
    std::vector<TCall> Calls;
    bool Succeed = true;
    std::string FailureText = "No application is associated with the specified file.";
};
