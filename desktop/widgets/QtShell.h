#pragma once
// The shell verbs of a desktop session: OPEN, EDIT and EXPLORE hand the target's URL to the
// desktop's default application through Qt; PRINT starts "lp" with the file as its only argument.
// Start-up installs it in place of the platform's own handler.

#include "Shell.h"

class TQtShell : public TShell
{
public:
    bool Perform(const std::string& verb, const std::string& target, std::string& error) override;
};
