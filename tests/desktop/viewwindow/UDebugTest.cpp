/*
 * Checks that TDebug::IsDebug turns on only when the arguments carry the debug switch, written in
 * either case, followed by exactly ON. A lower-case on or a missing value leaves it off.
 */
#include "viewwindow/UDebug.h"

#include "ProgramFile.h"
#include "ProgramOverrideGuard.h"

#include <gtest/gtest.h>

namespace
{

TEST(DebugSwitchTest, OnlyTheExactValueOnTurnsItOn)
{
    const struct {
        std::vector<std::string> Arguments;
        bool Debug;
    } cases[] = {
        {{"Tallowin", "-debug", "ON"}, true},  {{"Tallowin", "-DEBUG", "ON"}, true},
        {{"Tallowin", "-DEBUG", "on"}, false}, {{"Tallowin"}, false},
        {{"Tallowin", "-DEBUG"}, false},
    };
    TProgramArgumentsGuard arguments;
    for (const auto& c : cases) {
        arguments.Set(c.Arguments);
        // The streamed argument count tells which case failed.
        EXPECT_EQ(TDebug::IsDebug(), c.Debug) << c.Arguments.size();
    }
}

} // namespace
