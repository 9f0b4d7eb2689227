#pragma once
// A private temporary folder that cannot be used (another user's, say): every use raises
// ETempFolderError with the reason it was given. Install it for a test's scope with
// TSeamGuard<TTempFolder>.

#include "TempFolder.h"

#include <string>
#include <utility>

class TBrokenTempFolder : public TTempFolder
{
public:
    static constexpr const char* kReason = "No private temporary folder can be used.";

    explicit TBrokenTempFolder(std::string reason = kReason) : FReason(std::move(reason)) {}
    std::string Path() override { throw ETempFolderError(FReason); }

private:
    std::string FReason;
};
