/*
 * Checks that exceptions thrown inside handlers run through TTallowinApplication::Guarded reach
 * the exception log hooked to the application. A scripted gateway is installed first, so the
 * warning the log shows the user is recorded instead of shown.
 */
#include "TallowinApplication.h"

#include "ScriptedGateway.h"
#include "Seam.h"
#include "UExceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

TEST(TallowinApplicationTest, ExceptionsFromEventHandlersReachTheHookedLog)
{
    TScriptedGateway gateway;
    TSeamGuard<TGateway> installed(&gateway, InstallGateway);
    {
        TExceptionSet log;
        log.HookApplication();
        EXPECT_TRUE(TTallowinApplication::Guarded(nullptr, [] { return true; }));
        // Guarded returns the handler's result, and false when the handler throws, whatever is
        // thrown. The two failures leave three log items: the two reports, then the
        // forced-termination notice.
        EXPECT_FALSE(
            TTallowinApplication::Guarded(nullptr, []() -> bool { throw std::runtime_error("boom"); }));
        EXPECT_FALSE(TTallowinApplication::Guarded(nullptr, []() -> bool { throw 42; }));
        ASSERT_EQ(log.Count(), 3);
        EXPECT_EQ(log.Items(0)->Unit, "System");
        EXPECT_EQ(log.Items(0)->Procedure, "OnException");
        EXPECT_EQ(log.Items(0)->Message, "boom");
        EXPECT_EQ(log.Items(0)->Category, 13);
        EXPECT_EQ(log.Items(1)->Message, "Unknown exception.");
        EXPECT_EQ(log.Items(2)->Message, TExceptionSet::kForcedTermination);
        EXPECT_TRUE(log.ErrorSeen);
        EXPECT_TRUE(log.TerminateForced);
        EXPECT_EQ(gateway.Messages().front(), TExceptionSet::kFirstWarning);
    }
}

} // namespace
